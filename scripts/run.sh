#!/bin/bash
# Installs what is missing, builds, and runs quietlynx.exe under Wine in the
# project's own prefix.
#   run.sh            the main dialog. With a display it opens there; without
#                     one, Xvfb is started, a screenshot of the dialog is
#                     saved, the dialog is closed and the picture's path shown.
#   run.sh 1 2 9      command-line mode with those numbers, then what the
#                     registry and services now hold for those tweaks.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

bash scripts/setup.sh
bash scripts/build.sh win >/dev/null
bash scripts/wine-prefix.sh
source scripts/wine-env.sh
source scripts/xvfb.sh
# Once per prefix: the keys a Windows XP installation has for the tweaks
# (a fresh Wine prefix lacks most of them, and the program never creates a
# missing key). Never again, so that what the program changed stays changed.
if [ ! -f "$WINEPREFIX/.quietlynx-xp-defaults" ]; then
  wine regedit /s "$(winepath -w "$ROOT/scripts/xp-defaults.reg")" >/dev/null 2>&1 || true
  wineserver -w
  touch "$WINEPREFIX/.quietlynx-xp-defaults"
fi
EXE="$ROOT/build/win/app/quietlynx.exe"
CLI="$ROOT/build/win/cli/quietlynx-cli.exe"

if [ $# -gt 0 ]; then
  wine "$EXE" "$@" || true
  wineserver -w
  # The highest tweak number: the catalog's last entry.
  last="$(awk '/^constexpr CatalogEntry kCatalog\[\] = \{/ { on = 1; next }
               on && /^\};/ { exit }
               on && match($0, /^    \{[0-9]+,/) { n = substr($0, 6, RLENGTH - 6) }
               END { print n }' "$ROOT/engine/catalog.cpp")"
  ids=()
  for a in "$@"; do
    for t in $a; do [[ "$t" =~ ^[0-9]+$ ]] && [ "$t" -le "${last:?}" ] && ids+=("$t"); done
  done
  if [ -x "$CLI" ] && [ ${#ids[@]} -gt 0 ]; then
    echo "state of tweaks ${ids[*]}:"
    # Redirected, the companion writes the console's code page; with no
    # console that is the prefix's OEM code page.
    oemcp="$(wine reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v OEMCP 2>/dev/null |
      tr -d '\r' | awk '$1 == "OEMCP" { print $3 }')"
    wine "$CLI" status "${ids[@]}" | tr -d '\r' | iconv -f "cp${oemcp:-437}" -t utf-8
    wineserver -w
  fi
  exit 0
fi

if [ -n "${DISPLAY:-}" ]; then
  # On a real desktop the window manager frames the window; the prefix is
  # set up for Xvfb, where Wine draws the frames itself.
  managed() { wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$1" /f >/dev/null 2>&1; wineserver -w; }
  managed Y
  trap 'managed N' EXIT
  wine "$EXE" || true
  exit 0
fi

ql_start_xvfb
wine "$EXE" &
pid=$!
shot="$ROOT/build/screenshot.png"
win=""
for _ in $(seq 100); do
  win="$(xdotool search --name 'Quietlynx V3.41' 2>/dev/null | head -1 || true)"
  [ -n "$win" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
if [ -z "$win" ]; then
  echo "the main dialog did not appear" >&2
  wineserver -k 2>/dev/null || true
  exit 1
fi
sleep 1.5
import -window root "$shot"
# Escape closes the dialog; if the key does not arrive, end the prefix's processes.
xdotool key --window "$win" Escape 2>/dev/null || true
for _ in $(seq 20); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
wineserver -k 2>/dev/null || true
wait "$pid" 2>/dev/null || true
echo "screenshot of the main dialog: $shot"
