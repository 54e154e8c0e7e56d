// The plan as one JSON document (UTF-8), for scripts: the same changes and
// words as the text.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/plan_text.h"

namespace qlcli {

// {"plan":[{"id":6,"label":"...","skipped":null,"pending":true,"steps":[
// {"kind":"change","call":"set ...","now":"...","result":null},...]},...]}
// passBy and pending per position, as for PlanText and the verdicts.
std::string PlanJson(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, const TweakTexts& texts,
                     const std::vector<std::string>& passBy, const std::vector<bool>& pending);

}  // namespace qlcli
