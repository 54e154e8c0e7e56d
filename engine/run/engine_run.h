// The engine's own apply behind every command that works out or makes
// changes: plan, export and backup run it against a dry run of the system,
// apply runs it against the recorded system itself. Each change is tagged
// with the position of its id in the list.
#pragma once
#include <functional>
#include <vector>

#include "platform/companion_names.h"
#include "engine/tweak_engine.h"
#include "base/change_record.h"
#include "platform/platform.h"

namespace qlcli {

// The engine's apply walk for each id that apply applies (SkipReason is
// empty), in order, on the current platform, with a write making the keys
// its path lacks; tag(i) runs before the id at position i.
void ApplyEach(const std::vector<TweakId>& ids, const std::function<void(std::size_t)>& tag);

// What applying the ids would do to the system: every changing call the
// engine makes (ApplyEach's), answered as the system would answer it.
// Changes nothing.
ql::ChangeRecord DryRunApply(const std::vector<TweakId>& ids, const ql::Platform& system,
                             IProbe& probe, const std::function<long()>& lastError);
// The same for restore: every changing call the engine's restore of the ids
// makes (of those that can be undone), answered as the system would answer.
ql::ChangeRecord DryRunRestore(const std::vector<TweakId>& ids, const ql::Platform& system,
                               IProbe& probe, const std::function<long()>& lastError);

}  // namespace qlcli
