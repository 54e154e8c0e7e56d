#!/bin/bash
# Runs a Windows executable in the project's Wine prefix (used by ctest as the
# cross-compiling emulator). The prefix must have been made by wine-prefix.sh.
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
exec wine "$@"
