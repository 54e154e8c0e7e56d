#!/bin/bash
# Configures and builds: "native" (portable code and its tests, with ASan and
# UBSan) or "win" (the 32-bit Windows program and its tests).
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="$(nproc)"
case "${1:-win}" in
  native)
    cmake -S "$ROOT" -B "$ROOT/build/native" -G Ninja -DQL_SANITIZE=ON >/dev/null
    cmake --build "$ROOT/build/native" -j "$JOBS"
    ;;
  win)
    cmake -S "$ROOT" -B "$ROOT/build/win" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-i686.cmake" >/dev/null
    cmake --build "$ROOT/build/win" -j "$JOBS"
    ;;
  *) echo "usage: build.sh native|win" >&2; exit 2 ;;
esac
