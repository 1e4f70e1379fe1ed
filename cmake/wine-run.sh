#!/bin/sh
# wine-run.sh PREFIX PROGRAM [ARGUMENTS...]: runs a Windows program under Wine
# in PREFIX, a Wine prefix of the build's own, made on first use. Wine shows
# nothing: the null graphics driver gives windows without a display, and the
# menu builder (which writes desktop entries into the user's home) is off.
set -eu
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG=-all
# No desktop entries, and no Mono or Gecko installers asked for at set-up.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$prefix/.kavrin-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # Test programs start in parallel; one of them makes the prefix.
  (
    flock 9
    if [ ! -f "$prefix/.kavrin-ready" ]; then
      wineboot -i >/dev/null 2>&1 || true
      wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
      wineserver -w
      touch "$prefix/.kavrin-ready"
    fi
  ) 9>"$prefix.lock"
fi

# A server that outlives each program by a while spares every test program
# the start of a new server and desktop.
wineserver -p 20 >/dev/null 2>&1 || true

# Wine's own background processes (services, the desktop) inherit the output
# of the program that starts them and live on with the server: given the
# caller's pipes, they would keep CTest waiting for the end of the output.
# The program writes into files instead, shown when it ends.
logs="$prefix.logs"
mkdir -p "$logs"
out=$(mktemp "$logs/out.XXXXXX")
err=$(mktemp "$logs/err.XXXXXX")
status=0
wine "$@" </dev/null >"$out" 2>"$err" || status=$?
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"
