// Who and where the companion runs: the computer's name, the user's SID and
// the time, as the backup records them.
#pragma once
#include "cli/cli_main.h"

namespace qlcli {

Identity Win32Identity();

}  // namespace qlcli
