#!/bin/bash
# Installs what is missing, builds, and runs every test: the native suite
# under ASan/UBSan, the image checks, the Windows suite under Wine (with Xvfb
# when there is no display) with the prefix reporting Windows XP and the
# end-to-end tests again as Windows 7 and 10, then the end-to-end and
# registry view tests in a 64-bit prefix as 64-bit Windows 7 and 10, and
# beside them the failure-code swaps, then a build of the benchmarks, the
# bounded fuzz run and valgrind. Ends with each runner's summary and one
# closing line.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/setup.sh || { echo "setup failed"; exit 1; }
source scripts/xvfb.sh

failed_steps=()
passed=0
failed=0

# ctest's closing line "N% tests passed, F tests failed out of T".
count_ctest() {
  local log="$1" line total bad
  line="$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)"
  if [ -n "$line" ]; then
    total="$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")"
    bad="$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")"
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  fi
}

step() {
  local name="$1"; shift
  echo
  echo "=== $name ==="
  if "$@"; then
    echo "--- $name: ok"
  else
    echo "--- $name: FAILED"
    failed_steps+=("$name")
  fi
}

native() {
  bash scripts/build.sh native || return 1
  (cd build/native && ctest --output-on-failure -j "$(nproc)") | tee build/native-ctest.log
  local rc=${PIPESTATUS[0]}
  count_ctest build/native-ctest.log
  return "$rc"
}

images() {
  python3 tests/res/test_images.py
}

windows() {
  bash scripts/build.sh win || return 1
  bash scripts/wine-prefix.sh || return 1
  ql_start_xvfb
  # XP, whatever an interrupted run left behind.
  bash scripts/wine-version.sh winxp || return 1
  # One at a time: the Windows tests share the prefix's registry and
  # service manager, and each puts back what it changed.
  (cd build/win && ctest --output-on-failure -j 1) | tee build/win-ctest.log
  local rc=${PIPESTATUS[0]}
  count_ctest build/win-ctest.log
  # Both programs run on later Windows too: their end-to-end tests again
  # with the prefix reporting Windows 7 and Windows 10.
  local mode mode_rc
  for mode in win7 win10; do
    echo "--- end-to-end tests, prefix reporting $mode"
    bash scripts/wine-version.sh "$mode" || { rc=1; continue; }
    (cd build/win && ctest --output-on-failure -j 1 -L e2e) | tee "build/win-ctest-$mode.log"
    mode_rc=${PIPESTATUS[0]}
    count_ctest "build/win-ctest-$mode.log"
    [ "$mode_rc" -eq 0 ] || rc=$mode_rc
  done
  bash scripts/wine-version.sh winxp || rc=1
  source scripts/wine-env.sh
  wineserver -k 2>/dev/null || true
  return "$rc"
}

# The same 32-bit programs in the 64-bit prefix (build/wineprefix64), where
# Wine gives them the registry and file-system redirection of 64-bit
# Windows: the end-to-end tests and the registry view tests (label wow64),
# as Windows 7 and as Windows 10. The 32-bit prefix is not touched.
windows64() {
  [ -f build/win/CTestTestfile.cmake ] || { echo "no Windows build"; return 1; }
  QL_WINE_BITS=64 bash scripts/wine-prefix.sh || return 1
  local rc=0 mode mode_rc
  for mode in win7 win10; do
    echo "--- end-to-end and registry view tests, 64-bit prefix reporting $mode"
    QL_WINE_BITS=64 bash scripts/wine-version.sh "$mode" || { rc=1; continue; }
    (cd build/win && QL_WINE_BITS=64 ctest --output-on-failure -j 1 -L 'e2e|wow64') |
      tee "build/win64-ctest-$mode.log"
    mode_rc=${PIPESTATUS[0]}
    count_ctest "build/win64-ctest-$mode.log"
    [ "$mode_rc" -eq 0 ] || rc=$mode_rc
  done
  (export QL_WINE_BITS=64; source scripts/wine-env.sh; wineserver -k 2>/dev/null || true)
  return "$rc"
}

# Swapping each failure code of the in-memory stand-ins, one at a time, must
# fail some native test. The swaps take a few minutes of building that the
# one-at-a-time Windows tests leave the processors free for, so they run
# beside them.
mutate_pid=""
mutate_start() {
  python3 scripts/mutate_codes.py > build/mutate-codes.log 2>&1 &
  mutate_pid=$!
}
mutate_wait() {
  wait "$mutate_pid"
  local rc=$?
  if [ "$rc" -eq 0 ]; then tail -1 build/mutate-codes.log; else cat build/mutate-codes.log; fi
  return "$rc"
}

# The benchmarks are not tests, but they must keep building with the code
# they measure.
benchmarks_build() {
  {
    (cd build/win && ninja bench_windows) &&
      # The native one needs Google Benchmark, which CMake may not have found.
      if (cd build/native && ninja -t targets all | grep -q '^bench_query:'); then
        (cd build/native && ninja bench_query)
      fi
  } > build/bench-build.log 2>&1 || { tail -40 build/bench-build.log; return 1; }
  echo "benchmarks build"
}

step "native tests (ASan, UBSan)" native
step "image checks" images
mutate_start
step "Windows tests under Wine" windows
step "Windows tests in a 64-bit prefix" windows64
step "benchmarks build" benchmarks_build
step "failure-code swaps" mutate_wait
# Nine targets at ten seconds each: as long as three took at thirty.
if [ -x scripts/fuzz.sh ]; then step "fuzzing (bounded)" bash scripts/fuzz.sh 10; fi
if [ -x scripts/valgrind.sh ]; then step "valgrind memcheck" bash scripts/valgrind.sh; fi
ql_stop_xvfb

echo
if [ ${#failed_steps[@]} -eq 0 ]; then
  echo "all steps passed"
else
  echo "failed steps: ${failed_steps[*]}"
fi
echo "quietlynx: $passed passed, $failed failed"
[ ${#failed_steps[@]} -eq 0 ]
