#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for a bounded time
# from its committed seed corpus.
#
#   scripts/fuzz.sh [--smoke] [--seconds N] [target...]
#
# --smoke runs each target about 20 s (CI); the default is 300 s. New inputs
# that a run finds go to build-fuzz/corpus/<target>, never into the tree; a
# crashing input is written to build-fuzz/findings/<target>/ and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=300
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) seconds=20 ;;
    --seconds) seconds="$2"; shift ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1") ;;
  esac
  shift
done

build="${KAVRIN_FUZZ_BUILD:-build-fuzz}"
jobs="${JOBS:-$(nproc)}"
cmake -S fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# Leaks are tracked by the unit tests under ASan; here they would only stop a
# run at its end on allocations that static harnesses keep on purpose.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"

# One target on one core: libFuzzer's own loop is single-threaded.
run_target() {
  local target="$1" corpus="$build/corpus/$1" findings="$build/findings/$1" log="$build/logs/$1.log"
  mkdir -p "$corpus" "$findings"
  if "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
      -print_final_stats=1 -artifact_prefix="$findings/" \
      "$corpus" "fuzz/corpus/${target%_fuzz}" >"$log" 2>&1; then
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
    echo "fuzz: $target ok, $runs runs in ${seconds}s"
    echo ok >"$build/logs/$target.result"
  else
    echo failed >"$build/logs/$target.result"
    echo "fuzz: $target FAILED (input in $findings/, log $log):"
    grep -E 'ERROR|property failed|SUMMARY|runtime error' "$log" | head -5 | sed 's/^/  /' || true
  fi
}

mkdir -p "$build/logs"
rm -f "$build"/logs/*.result
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
  run_target "$target" &
done
wait
passed=$(cat "$build"/logs/*.result 2>/dev/null | grep -c '^ok$' || true)
failed=$((${#targets[@]} - passed))
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
