// Who and where the companion runs: the computer's name, the user's SID and
// the time, as the backup records them.
#pragma once
#include "platform/identity.h"

namespace ql {

Identity Win32Identity();

}  // namespace ql
