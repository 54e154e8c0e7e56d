// What a run found, in the shapes the reports take it: the run layers fill
// them (engine/run), the plain text and JSON writers here read them. Plain
// data, so that a report can be written and tested without a run.
#pragma once
#include <string>
#include <vector>

#include "base/tweak_id.h"
#include "base/change_record.h"
#include "base/place_state.h"

namespace qlcli {

// What a changing call did to its place, for the audit log and --json:
// the place, and its state before and after the call, in the words of
// the report ("absent", "REG_DWORD 0x00000001 (1)", "4 (disabled)").
// Empty when there is nothing to say (a program step).
struct CallFacts {
    std::string place;
    std::string before;
    std::string after;
    // The place as fields: a registry place's root ("HKEY_LOCAL_MACHINE"),
    // key, value name and view ("64", "32", or "" where the system has one
    // view); a service's name. Empty where the place has none.
    std::string root, key, value, view, service;
    bool isValue = false;  // the place is a value (whose name may be empty)
    // before and after as states, for --json; false where the call is at no
    // place a state names (a program step, a failed open).
    bool hasStates = false;
    ql::PlaceState beforeState, afterState;
};

// One line of the report, kept for --json.
struct ReportEntry {
    enum class Kind { Call, Already, Info };
    Kind kind = Kind::Info;
    std::string context;
    std::vector<int> ids;  // the ids the line is about
    std::string text;      // the call, or the information
    long code = 0;         // Call
    bool refused = false;  // Call
    CallFacts facts;       // Call (where known); Already: before = now
};

enum class EffectState { InEffect, NotInEffect, NotApplicable };

// Whether a tweak is in effect, as the companion reports it.
struct Effect {
    EffectState state = EffectState::NotInEffect;
    // Why the tweak does not apply here; empty otherwise.
    std::string why;
};

// "yes", "no", "n/a".
const char* EffectWord(EffectState state);

// Whether an id is still to do: pending when it is not in effect, or when
// applying it would still change something. An id that does not apply
// here is never pending.
// An id that the last apply naming it left in effect and that is not in
// effect now: that run, and when it began (UTC, "2027-01-03T10:00:00Z").
struct ReEnabled {
    std::string run;  // empty: none
    std::string time;
};
// "re-enabled since 2027-01-03 10:00 (run 20270103-100000-1)"
std::string ReEnabledText(const ReEnabled& r);
// {"since":"2027-01-03T10:00:00Z","run":"20270103-100000-1"}, or null
std::string ReEnabledJson(const ReEnabled& r);

struct IdVerdict {
    TweakId id = 0;
    Effect effect;
    ReEnabled reEnabled;
    // The changes applying it would still make, in the record given.
    std::vector<const ql::RecordedChange*> changes;
    bool Pending() const {
        return effect.state == EffectState::NotInEffect ||
               (effect.state == EffectState::InEffect && !changes.empty());
    }
};

}  // namespace qlcli
