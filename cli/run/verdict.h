// Whether an id is still to do, decided once for check, plan and what apply
// reads back afterwards, so that the three agree: an id is pending when it
// is not in effect, or when applying it would still change something (a
// service disabled that still runs, say). An id that does not apply here
// is never pending.
#pragma once
#include <functional>
#include <vector>

#include "cli/run/effect.h"
#include "base/change_record.h"
#include "platform/platform.h"

namespace qlcli {

// The plan's "change": a call that would change something, not one left
// out as already so, nor one the system would refuse or find nothing for.
bool IsPendingChange(const ql::RecordedChange& c);

// One per distinct id, in the order first given; record is a converged dry
// run of ids (each change tagged with its id's position) and must outlive
// the verdicts. Reads the effects through the current platform.
std::vector<IdVerdict> Verdicts(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, IProbe& probe);

}  // namespace qlcli
