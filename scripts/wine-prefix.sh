#!/bin/bash
# Creates the project-local Wine prefix once: 32-bit, reporting Windows XP,
# no Mono or Gecko installer, no crash dialog. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ -f "$WINEPREFIX/.quietlynx-ready" ]; then exit 0; fi
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d winxp /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
wineserver -w
touch "$WINEPREFIX/.quietlynx-ready"
echo "wine prefix ready: $WINEPREFIX"
