// --json for check and for the changing commands (apply, restore, undo): one
// UTF-8 document each, in the envelope every command's document has
// (envelope_json.h), in the same words as the text.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/envelope_json.h"
#include "cli/formats/plan_text.h"
#include "cli/formats/run_facts.h"

namespace qlcli {

// What one id of a changing command came to: its state before the command
// and after it ("yes", "no", "n/a"), the recap's word for it ("changed",
// "already", "not reached", "n/a") and, when not reached, why.
struct IdResult {
    TweakId id = 0;
    std::string before, after;
    std::string outcome;
    std::string why;
};

// ids: {"id":4,"label":"...","effectBefore":"no","effect":"yes","outcome":"changed","why":null}
// changes: every call the report has, in order (ReportedChangeJson);
// recap: {"changed":[4],"already":[],"notReached":[],"notApplicable":[],"refused":0}
std::string ChangingJson(const EnvelopeHead& head, const std::vector<IdResult>& ids,
                         const std::vector<ReportEntry>& entries, int refusals, const TweakTexts& texts);

// ids: {"id":10,"label":"...","effect":"yes","pending":true,"why":null,"reEnabled":null}
// changes: the calls applying them would still make (PlannedChangeJson);
// recap: EffectRecapJson with the pending ids.
std::string CheckJson(const EnvelopeHead& head, const std::vector<IdVerdict>& verdicts, const TweakTexts& texts);

}  // namespace qlcli
