// The companion reads service states and subkey counts through the
// platform's state probe.
#pragma once
#include "platform/state_probe.h"

namespace qlcli {

using IProbe = ql::IStateProbe;
using ql::kStateRunning;
using ql::kStateStartPending;
using ql::kStateStopPending;
using ql::kStateStopped;
using ql::kStateUnknown;

}  // namespace qlcli
