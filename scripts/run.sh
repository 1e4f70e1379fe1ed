#!/usr/bin/env bash
# Starts the program; without a display it starts one of its own (Xvfb with a
# window manager) and says so.
set -euo pipefail
program=$1; shift
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
echo "No display found: starting the program on a virtual display (Xvfb :99)." >&2
Xvfb :99 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=:99
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
openbox >/dev/null 2>&1 &
dbus-run-session -- "$program" "$@"
