#!/bin/bash
# The benchmarks in one run: builds what they need (the Windows build in
# build/bench-win, MinSizeRel; the native engine benchmark in
# build/bench-native), prepares the bench's own Wine prefix, keeps its
# wineserver running for the whole run, provides a display (Xvfb when none
# is set) and prints every figure and one table at the end.
#   bash bench/run.sh
# Not part of the test command: timings are findings, not tests.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
JOBS="$(nproc)"

bash scripts/setup.sh || { echo "setup failed"; exit 1; }

echo "building (build/bench-win, build/bench-native) ..."
cmake -S "$ROOT" -B build/bench-win -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
cmake --build build/bench-win --target bench_windows -j "$JOBS" >/dev/null
cmake -S "$ROOT" -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if grep -q '^benchmark_DIR:PATH=.*-NOTFOUND' build/bench-native/CMakeCache.txt; then
  echo "libbenchmark-dev not found: the native engine benchmark is skipped"
else
  cmake --build build/bench-native --target bench_query -j "$JOBS" >/dev/null
fi

# The bench rewrites registry keys and service settings: its own prefix.
export QL_WINEPREFIX="${QL_WINEPREFIX:-$ROOT/build/prefix-bench}"
bash scripts/wine-prefix.sh
source scripts/wine-env.sh
source scripts/xvfb.sh
ql_start_xvfb
# One persistent wineserver for the whole run, ours and the reference alike
# (a server already running for this prefix may not be persistent).
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p
trap 'wineserver -k 2>/dev/null || true; ql_stop_xvfb' EXIT

python3 -u bench/bench.py --win-build build/bench-win --native-build build/bench-native "$@"
