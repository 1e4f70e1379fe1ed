#!/usr/bin/env bash
# Starts the program; without a display it starts one of its own (Xvfb with a
# window manager) and says so.
set -euo pipefail
program=$1; shift
if [ "$(id -u)" -eq 0 ]; then
  # WebKit's process sandbox does not start for root.
  echo "Running as root: the web engine's sandbox is turned off for this run." >&2
  export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display found: starting the program on a virtual display (Xvfb :99)." >&2
echo "To see its window: import -display :99 -window root window.png" >&2
Xvfb :99 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=:99
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
# A session bus of its own, with a notification daemon on it.
dbus-run-session -- bash -c 'dunst >/dev/null 2>&1 & exec "$0" "$@"' "$program" "$@"
