#!/bin/bash
# Builds the native tests without sanitizers (build/valgrind) and runs every
# native test executable once under memcheck, in parallel. A memcheck error,
# a definite leak or a failing test fails the run. Logs: build/valgrind/memcheck/.
set -uo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build/valgrind"
LOGS="$BUILD/memcheck"
JOBS="${QL_VALGRIND_JOBS:-$(nproc)}"

command -v valgrind >/dev/null || { echo "valgrind: not installed (Debian: valgrind)" >&2; exit 2; }
mkdir -p "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DQL_SANITIZE=OFF >"$BUILD/configure.log" 2>&1 ||
  { cat "$BUILD/configure.log"; exit 2; }
cmake --build "$BUILD" >"$BUILD/build.log" 2>&1 || { tail -40 "$BUILD/build.log"; exit 2; }
rm -rf "$LOGS" && mkdir -p "$LOGS"

# name|executable|working directory, for every ctest entry whose
# command is one of the build's own native executables.
list=$(ctest --test-dir "$BUILD" --show-only=json-v1 | python3 -c '
import json, os, sys
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    wd = next((p["value"] for p in t.get("properties", []) if p["name"] == "WORKING_DIRECTORY"), ".")
    exe = cmd[0] if cmd else ""
    native = exe.startswith(sys.argv[1]) and os.access(exe, os.X_OK) and open(exe, "rb").read(4) == b"\x7fELF"
    print("|".join([t["name"], exe if native and len(cmd) == 1 else "", wd]))
' "$BUILD/")

run_one() {
  local name="$1" exe="$2" wd="$3" log="$LOGS/$1.log" start rc
  start=$(date +%s%N)
  (cd "$wd" && valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
     --errors-for-leak-kinds=definite --log-file="$log.vg" "$exe" >"$log" 2>&1)
  rc=$?
  local took errors
  took=$(( ($(date +%s%N) - start) / 1000000 ))
  took="$((took / 1000)).$(( (took % 1000) / 100 ))"
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$log.vg" | tail -1)
  if [ "$rc" -eq 0 ]; then
    echo "PASS $name (${took}s)"
  elif [ "${errors:-0}" != "0" ]; then
    echo "FAIL $name: ${errors} memcheck errors (${took}s), see $log.vg"
  else
    echo "FAIL $name: test failed, exit $rc (${took}s), see $log"
  fi
}
export -f run_one
export LOGS

summary=$(while IFS='|' read -r name exe wd; do
  if [ -z "$exe" ]; then echo "SKIP $name (not a native executable)" >&2; continue; fi
  printf '%s\0%s\0%s\0' "$name" "$exe" "$wd"
done <<<"$list" | xargs -0 -n 3 -P "$JOBS" bash -c 'run_one "$@"' _ | sort)
echo "$summary"
pass=$(grep -c '^PASS' <<<"$summary")
fail=$(grep -c '^FAIL' <<<"$summary")
echo "valgrind: $pass passed, $fail failed"
[ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
