// The plan as a person reads it: each id with its label, then one line per
// step, marked whether it changes something now.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/plan.h"

namespace qlcli {

// The string table: text of a string id, empty when there is none.
using LabelFn = std::function<std::string(int)>;

// The tree label of a tweak; empty for ids without one.
std::string TweakLabel(TweakId id, const LabelFn& labels);
// "1 Lizenzen nicht automatisch erwerben", or "25" alone.
std::string TweakTitle(TweakId id, const LabelFn& labels);

// Why apply passes an id by: "" when it applies it.
std::string SkipReason(TweakId id);

std::string PlanText(const std::vector<TweakId>& ids, const std::vector<Step>& steps,
                     const LabelFn& labels);

}  // namespace qlcli
