# Sourced by the scripts: the project-local Wine prefix and its settings.
# Never the user's ~/.wine.
QL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export WINEPREFIX="${QL_WINEPREFIX:-$QL_ROOT/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
