#!/bin/bash
# Creates the project-local Wine prefix once: 32-bit, reporting Windows XP,
# no Mono or Gecko installer, no crash dialog. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
# Wine's own fonts (MS Sans Serif, Tahoma, ...) in the prefix, so dialogs get
# the metrics they are laid out for instead of a wider fallback font.
copy_fonts() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ] && [ ! -e "$fonts/sserife.fon" ]; then
    cp -n /usr/share/wine/fonts/* "$fonts/" 2>/dev/null || true
  fi
}
# Windows drawn by Wine itself (caption, frame) rather than left to an X
# window manager: under Xvfb there is none, and a managed window then takes
# seconds to go away.
unmanaged() {
  if [ ! -f "$WINEPREFIX/.quietlynx-unmanaged" ]; then
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.quietlynx-unmanaged"
  fi
}
if [ -f "$WINEPREFIX/.quietlynx-ready" ]; then copy_fonts; unmanaged; exit 0; fi
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d winxp /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
copy_fonts
unmanaged
wineserver -w
touch "$WINEPREFIX/.quietlynx-ready"
echo "wine prefix ready: $WINEPREFIX"
