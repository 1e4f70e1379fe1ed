#!/usr/bin/env bash
# The unit tests under the sanitizers, each build in its own folder:
#   build-asan  every unit test with AddressSanitizer and UndefinedBehaviorSanitizer
#               (KAVRIN_SANITIZE=ON); only the unit-test programs are built, the
#               program and the end-to-end tests are not
#   build-tsan  the tests of the script bridge, its channels and its worker
#               pool with ThreadSanitizer, and the real web view's hand-over
#               from workers to the loop's thread (on a private virtual display)
#
#   scripts/sanitize.sh [asan|tsan]...   (both when none is named)
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-$(nproc)}"
# Light optimisation and line tables keep these builds quick on CI; the
# reports still name file and line. Tests that start many child processes
# need more than the usual time limit under a sanitizer.
build_type=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
            -DKAVRIN_TEST_TIMEOUT=600)
# Each test program links the whole program: lld does that about three times
# faster than the default linker.
linker=()
command -v ld.lld >/dev/null && linker=(-fuse-ld=lld)
kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(asan tsan)

run_asan() {
  local build="${KAVRIN_ASAN_BUILD:-build-asan}"
  # Only the unit-test programs (and what they need): the end-to-end tests
  # run in the plain build.
  cmake -S . -B "$build" -G Ninja "${build_type[@]}" -DKAVRIN_SANITIZE=ON -DKAVRIN_SHARED_LIBS=ON \
    -DKAVRIN_BENCH=OFF -DKAVRIN_E2E_TESTS=OFF "-DCMAKE_EXE_LINKER_FLAGS=${linker[*]}" >/dev/null
  cmake --build "$build" -j "$jobs" --target unit_tests
  # The page scripts run under node, not under the sanitizers.
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}" \
    ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
      -L unit
}

run_tsan() {
  local build="${KAVRIN_TSAN_BUILD:-build-tsan}"
  cmake -S . -B "$build" -G Ninja "${build_type[@]}" -DKAVRIN_BENCH=OFF -DKAVRIN_E2E_TESTS=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_C_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread ${linker[*]}" >/dev/null
  # The bridge's own concepts and the worker pool whose threads answer bridge
  # calls, one program; and the one end-to-end program whose answers cross
  # from workers into the web engine.
  local programs=(bridge_tests webview_hand_over_tests)
  cmake --build "$build" -j "$jobs" --target "${programs[@]}"
  # Their tests carry the CTest label "tsan" (tests/CMakeLists.txt).
  ctest --test-dir "$build" -L tsan -N | grep -q "Total Tests: [1-9]" ||
    { echo "sanitize: no ThreadSanitizer tests found" >&2; return 1; }
  # Newer kernels randomise mappings beyond what TSan expects; run unrandomised.
  local launcher=()
  if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    launcher=(setarch "$(uname -m)" -R)
  fi
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:${TSAN_OPTIONS:-}" \
    "${launcher[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 \
      -L tsan
}

for kind in "${kinds[@]}"; do
  case "$kind" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "unknown sanitizer $kind (asan or tsan)" >&2; exit 2 ;;
  esac
done
