#!/usr/bin/env bash
# Builds the program with its service address on loopback, serves the example
# page of examples/demo/ there, and starts the program on it (on a virtual
# display when there is none). The page calls a few granted commands and shows
# their answers.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build-demo}
port=${DEMO_PORT:-8765}
address="http://127.0.0.1:${port}/"

scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DKAVRIN_SERVICE_URL="$address" \
  -DBUILD_TESTING=OFF -DKAVRIN_BENCH=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target kavrin

python3 -m http.server "$port" --bind 127.0.0.1 --directory examples/demo >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null' EXIT
for _ in $(seq 50); do curl -fs -o /dev/null "$address" && break; sleep 0.1; done
echo "Serving examples/demo/ at $address" >&2
scripts/run.sh "$build/kavrin" "$@"
