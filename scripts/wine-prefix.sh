#!/bin/bash
# Creates the project-local Wine prefix once: 32-bit, reporting Windows XP,
# no Mono or Gecko installer, no crash dialog. Safe to run again.
# With QL_WINE_BITS=64 the 64-bit prefix instead (build/wineprefix64), the
# same but reporting Windows 10: a 64-bit Windows has no XP of the kind the
# tests are written for. Neither prefix touches the other.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ "$WINEARCH" = win64 ]; then first_version=win10; else first_version=winxp; fi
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
if [ -f "$WINEPREFIX/system.reg" ] && ! grep -qx "#arch=$WINEARCH" "$WINEPREFIX/system.reg"; then
  echo "$WINEPREFIX is not a $WINEARCH prefix; remove it to make it again" >&2
  exit 1
fi
mkdir -p "$WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
if [ "$WINEARCH" = win64 ] && [ ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]; then
  echo "$WINEPREFIX: no syswow64 folder; is wine32 installed beside wine64?" >&2
  exit 1
fi
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$first_version" /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
copy_fonts
unmanaged
wineserver -w
touch "$WINEPREFIX/.quietlynx-ready"
echo "wine prefix ready: $WINEPREFIX ($WINEARCH)"
