// The plan as a person reads it: each id with its label, then one line per
// changing call the engine would make, marked whether it changes something.
#pragma once
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/tweak_id.h"
#include "cli/formats/run_facts.h"
#include "cli/formats/tweak_texts.h"

namespace qlcli {

// One step as plan shows it: "change: ...", "already: ...", "no effect: ...",
// "then: ...".
std::string PlanStepText(const ql::RecordedChange& c);

// record: a dry run of the ids, each change tagged with its id's position;
// passBy: per position why apply passes the id by, "" where it acts (the
// texts' skip reason where passBy has no entry).
std::string PlanText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                     const TweakTexts& texts, const std::vector<std::string>& passBy);

// A plan of what a dry run reported (undo's): each id with its label, then
// the calls reported for it (a call under the first id it is for), marked
// as PlanStepText marks them, and what the run noted; the lines about no id
// come first.
std::string PlanReportText(const std::vector<TweakId>& ids, const std::vector<ReportEntry>& entries,
                           const TweakTexts& texts);

}  // namespace qlcli
