# Sourced by the scripts: the project-local Wine prefix and its settings.
# Never the user's ~/.wine.
#
# Two prefixes: the 32-bit one (build/wineprefix, WINEARCH=win32), where the
# tests run as Windows XP, and with QL_WINE_BITS=64 a 64-bit one
# (build/wineprefix64, WINEARCH=win64), where a 32-bit program meets the
# registry and file-system redirection of 64-bit Windows. QL_WINEPREFIX
# names another folder for either.
QL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "${QL_WINE_BITS:-32}" in
  64)
    export WINEPREFIX="${QL_WINEPREFIX:-$QL_ROOT/build/wineprefix64}"
    export WINEARCH=win64
    ;;
  *)
    export WINEPREFIX="${QL_WINEPREFIX:-$QL_ROOT/build/wineprefix}"
    export WINEARCH=win32
    ;;
esac
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
