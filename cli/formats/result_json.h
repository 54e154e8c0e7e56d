// --json for check and for the changing commands (apply, restore, undo): one
// UTF-8 document each, in the same words as the text.
#pragma once
#include <string>
#include <vector>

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

// {"command":"apply","exitCode":0,
//  "ids":[{"id":4,"label":"...","before":"no","after":"yes","outcome":"changed","why":null}],
//  "calls":[{"ids":[4],"kind":"change","call":"set ...","place":"...","before":"absent",
//            "after":"REG_DWORD ...","code":0,"result":"0 (ok)"}],
//  "recap":{"changed":[4],"already":[],"notReached":[],"notApplicable":[],"refused":0}}
// kind: "change" (the call succeeded), "already" (left out, its place was
// so; code null), "no effect" (the system found nothing to do), "refused".
std::string ChangingJson(const std::string& command, const std::vector<IdResult>& ids,
                         const std::vector<ReportEntry>& entries, int refusals, int exitCode,
                         const TweakTexts& texts);

// {"check":[{"id":10,"label":"...","state":"yes","pending":true,"why":null,
//   "changes":["stop service wuauserv"]}],"pending":[10],"exitCode":3}
std::string CheckJson(const std::vector<IdVerdict>& verdicts, const TweakTexts& texts, int exitCode);

}  // namespace qlcli
