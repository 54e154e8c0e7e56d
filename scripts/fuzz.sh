#!/bin/bash
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for a bounded
# time from the committed seed corpus. Usage: scripts/fuzz.sh [seconds per
# target, default 30]. New inputs go to build/fuzz/corpus/<target>, crash
# inputs to build/fuzz/artifacts/. Exits non-zero when a target crashes.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SECONDS_EACH="${1:-30}"
BUILD="$ROOT/build/fuzz"
CXX="${QL_FUZZ_CXX:-$(command -v clang++ || command -v clang++-14)}"
TARGETS=(command_line_fuzz engine_registry_fuzz backup_format_fuzz backup_mac_fuzz registry_pol_fuzz
  security_template_fuzz gpt_ini_fuzz gpo_folder_fuzz id_file_fuzz)

if [ -z "$CXX" ]; then
  echo "fuzz: clang++ not found (Debian: clang-14, libclang-rt-14-dev)" >&2
  exit 2
fi
mkdir -p "$BUILD"
cmake -S "$ROOT/tests/fuzz" -B "$BUILD" -G Ninja -DCMAKE_CXX_COMPILER="$CXX" \
  -DCMAKE_BUILD_TYPE= >"$BUILD/configure.log" 2>&1 || { cat "$BUILD/configure.log"; exit 2; }
cmake --build "$BUILD" >"$BUILD/build.log" 2>&1 || { cat "$BUILD/build.log"; exit 2; }

status=0
for t in "${TARGETS[@]}"; do
  corpus="$BUILD/corpus/$t"
  seeds="$ROOT/tests/fuzz/corpus/$t"
  mkdir -p "$corpus" "$BUILD/artifacts"
  log="$BUILD/$t.log"
  start=$(date +%s)
  "$BUILD/$t" "$corpus" "$seeds" -max_total_time="$SECONDS_EACH" -timeout=10 \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 \
    -artifact_prefix="$BUILD/artifacts/$t-" >"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "PASS $t: ${runs:-?} runs in ${took}s, ${cov:-cov: ?}, corpus $(ls "$corpus" | wc -l) files"
  else
    artifact=$(sed -n "s/.*Test unit written to \(.*\)$/\1/p" "$log" | tail -1)
    why=$(grep -m1 -E "^$t:|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error" "$log")
    echo "FAIL $t (exit $rc) after ${took}s: ${why:-see $log}; input ${artifact:-none}; log $log"
    status=1
  fi
done
exit $status
