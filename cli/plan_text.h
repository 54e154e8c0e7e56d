// The plan as a person reads it: each id with its label, then one line per
// changing call the engine would make, marked whether it changes something.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/tweak_engine.h"
#include "platform/change_record.h"

namespace qlcli {

// The string table: text of a string id, empty when there is none.
using LabelFn = std::function<std::string(int)>;

// The tree label of a tweak; empty for ids without one.
std::string TweakLabel(TweakId id, const LabelFn& labels);
// "1 Lizenzen nicht automatisch erwerben", or "25" alone.
std::string TweakTitle(TweakId id, const LabelFn& labels);

// Why apply passes an id by: "" when it applies it.
std::string SkipReason(TweakId id);

// record: a dry run of the ids, each change tagged with its id's position.
std::string PlanText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                     const LabelFn& labels);

}  // namespace qlcli
