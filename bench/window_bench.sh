#!/usr/bin/env bash
# The window benchmark: the bare GTK3+WebKitGTK program against the real
# program on a virtual display. Prints medians; never fails the build.
# Usage: bench/window_bench.sh [build folder] [runs]
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
ninja -C "$build" window_bench bare_window kavrin_test_program >/dev/null || { echo "window benchmark: build failed"; exit 0; }
"$build/bench/window_bench" "$build/bench/bare_window" "$build/probes/kavrin_test_program" "$runs" || echo "window benchmark: did not finish"
exit 0
