// The plan as one JSON document (UTF-8), for scripts: the same changes and
// words as the text, in the envelope every command's document has
// (envelope_json.h).
#pragma once
#include <string>
#include <vector>

#include "cli/formats/envelope_json.h"
#include "cli/formats/plan_text.h"
#include "cli/formats/run_facts.h"

namespace qlcli {

// What the plan says of each id, per position: why the command passes it
// by ("" where it acts; the texts' skip reason where passBy has no entry),
// whether it is still to do, and whether it is in effect now.
struct PlannedIds {
    std::vector<TweakId> ids;
    std::vector<std::string> passBy;
    std::vector<bool> pending;
    std::vector<EffectState> effects;
};

// ids: {"id":6,"label":"...","effect":"no","pending":true,"why":null}
// ("why": why the command passes the id by); changes: every step of the
// record, in order, for the id at its tag (PlannedChangeJson); recap:
// EffectRecapJson with the pending ids.
std::string PlanJson(const EnvelopeHead& head, const PlannedIds& planned, const ql::ChangeRecord& record,
                     const TweakTexts& texts);

// The same for a plan of undo, whose calls are those a dry undo reported
// (ReportedChangeJson); a call's first id is the one it is planned for.
std::string PlanReportJson(const EnvelopeHead& head, const PlannedIds& planned,
                           const std::vector<ReportEntry>& entries, const TweakTexts& texts);

}  // namespace qlcli
