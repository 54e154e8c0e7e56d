#!/bin/bash
# Sets the Windows version the project's Wine prefix reports: winxp (what
# the tests are written for), win7, win10, ...
#   bash scripts/wine-version.sh win7
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
version="${1:?usage: wine-version.sh winxp|win7|win10}"
wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d "$version" /f >/dev/null 2>&1
wineserver -w
