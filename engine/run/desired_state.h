// The state applying tweaks sets on any computer, not only on this one: the
// engine's apply walked with every changing step left out, as on a computer
// on which every key the steps change is there, every service named is
// installed and every account looked up exists. The record then holds each
// change every such branch makes, whatever this computer holds; one that
// would find nothing here (a value or key to delete that is not here) is
// still the tweak's intent, and a file carries it in its harmless form. The
// registry is taken as 64-bit Windows has it: a place that 32-bit and 64-bit
// programs each read in their own view is in the record in both views.
#pragma once
#include <functional>
#include <vector>

#include "platform/companion_names.h"
#include "engine/tweak_engine.h"
#include "base/change_record.h"
#include "platform/platform.h"

namespace qlcli {

ql::ChangeRecord DesiredStateRun(const std::vector<TweakId>& ids, const ql::Platform& system);

// Whether a call of such a record is part of the desired state: every
// registry change and every start type, whatever this computer answered.
bool IsDesired(const ql::RecordedChange& c);

}  // namespace qlcli
