// The one envelope every --json document of the companion has, whatever
// the command: who made it where and when, the run it recorded, the exit
// code, then the ids, the changes and the recap, each in the same words for
// every command (an id's "effect" is "yes", "no" or "n/a", as the text
// says it; a change's place is given as the log lines give it, its states
// in the one JSON form of a place's state).
//
//   {"tool":"quietlynx-cli","version":"3.4.1.0","command":"apply",
//    "computer":"PC1","user":"S-1-5-21-...","time":"2027-01-05T10:00:00Z",
//    "run":"20270105-100000-1","exitCode":0,
//    "ids":[{"id":4,...}],"changes":[{"ids":[4],"kind":"change",...}],
//    "recap":{...}}
#pragma once
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/tweak_id.h"
#include "cli/formats/run_facts.h"

namespace qlcli {

extern const char kToolName[];  // "quietlynx-cli"

struct EnvelopeHead {
    std::string command;  // "status", "apply", "plan undo", ...
    std::string version;  // the program's file version; empty: null
    std::string computer, user, time;
    std::string run;  // the run the command recorded; empty: null
    int exitCode = 0;
};

// The document, one object on one line per part: ids and changes are
// arrays of the objects given, recap an object as given.
std::string EnvelopeJson(const EnvelopeHead& head, const std::vector<std::string>& ids,
                         const std::vector<std::string>& changes, const std::string& recap);

// One change: the ids whose tweaks touch its place, its kind, the call's
// words, its place as text and as fields (root, key, value, view, service),
// its state before and after, the system's code and its meaning.
//   {"ids":[4],"kind":"change","call":"set ...","place":"...","root":"HKEY_LOCAL_MACHINE",
//    "key":"SOFTWARE\\...","value":"DoReport","view":null,"service":null,
//    "before":{"kind":"absent"},"after":{"kind":"value",...},"code":0,"result":"0 (ok)"}
// kind: "change", "already" (left out, its place already so; code null),
// "no effect" (the system would find or found nothing to do), "refused",
// "then" (what follows a program's start; no place).
std::string ChangeJson(const std::vector<int>& ids, const char* kind, const std::string& call,
                       const CallFacts& facts, bool hasCode, long code);

// A changing command's report line as a change.
std::string ReportedChangeJson(const ReportEntry& e);
// A call of a dry run, as plan and check show it, for the id at its tag.
std::string PlannedChangeJson(const ql::RecordedChange& c, int id);

// [1,4]
std::string IdArray(const std::vector<TweakId>& ids);
// The recap of the commands that change nothing: the ids by their effect,
// and (where known) those still to do.
//   {"inEffect":[1],"notInEffect":[4],"notApplicable":[13],"pending":[4]}
std::string EffectRecapJson(const std::vector<TweakId>& ids, const std::vector<EffectState>& effects,
                            const std::vector<TweakId>* pending);

}  // namespace qlcli
