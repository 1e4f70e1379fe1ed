#!/usr/bin/env bash
# The bridge soak: 100,000 calls to the real program on a virtual display,
# with its resident memory and what the stores hold after every 10,000.
# Prints the series; never fails the build.
# Usage: bench/bridge_soak_bench.sh [build folder] [blocks] [calls per block]
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
ninja -C "$build" bridge_soak_bench kavrin_test_program >/dev/null || { echo "bridge soak: build failed"; exit 0; }
"$build/bench/bridge_soak_bench" "${2:-10}" "${3:-10000}" || echo "bridge soak: did not finish"
exit 0
