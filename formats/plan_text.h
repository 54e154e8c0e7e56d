// The plan as a person reads it: each id with its label, then one line per
// changing call the engine would make, marked whether it changes something.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/tweak_engine.h"
#include "base/change_record.h"

namespace qlcli {

// The string table: text of a string id, empty when there is none.
using LabelFn = std::function<std::string(int)>;

// The tree label of a tweak; empty for ids without one.
std::string TweakLabel(TweakId id, const LabelFn& labels);
// "1 Lizenzen nicht automatisch erwerben", or "25" alone.
std::string TweakTitle(TweakId id, const LabelFn& labels);

// Why apply passes an id by: "" when it applies it.
std::string SkipReason(TweakId id);

// One step as plan shows it: "change: ...", "already: ...", "no effect: ...",
// "then: ...".
std::string PlanStepText(const ql::RecordedChange& c);

// record: a dry run of the ids, each change tagged with its id's position;
// passBy: per position why apply passes the id by, "" where it acts.
std::string PlanText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                     const LabelFn& labels, const std::vector<std::string>& passBy);

}  // namespace qlcli
