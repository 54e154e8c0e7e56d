/*
 * Builds the JSON documents by joining strings. ChangeJson is the one writer of a change;
 * ReportedChangeJson feeds it from a report line and PlannedChangeJson from a dry run's call, and
 * each picks the kind word first. The finished objects then go to EnvelopeJson, which puts the
 * head around them. Text is escaped where it enters an object, so the later steps paste objects in
 * unchanged.
 */
#include "cli/formats/envelope_json.h"

#include "cli/formats/call_facts.h"
#include "cli/formats/change_text.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"

namespace qlcli {

const char kToolName[] = "quietlynx-cli";

namespace {

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

std::string Joined(const std::vector<std::string>& items) {
    std::string out = "[";
    // The items are not escaped or checked here, so each must already be valid JSON.
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n" : "\n") + items[i];
    return out + "]";
}

}  // namespace

std::string EnvelopeJson(const EnvelopeHead& head, const std::vector<std::string>& ids,
                         const std::vector<std::string>& changes, const std::string& recap) {
    return std::string("{\"tool\":") + JsonString(kToolName) + ",\"version\":" + OrNull(head.version) +
           ",\"command\":" + JsonString(head.command) + ",\"computer\":" + JsonString(head.computer) +
           ",\"user\":" + JsonString(head.user) + ",\"time\":" + JsonString(head.time) +
           ",\"run\":" + OrNull(head.run) + ",\"exitCode\":" + std::to_string(head.exitCode) +
           ",\n\"ids\":" + Joined(ids) + ",\n\"changes\":" + Joined(changes) + ",\n\"recap\":" + recap + "}\n";
}

std::string ChangeJson(const std::vector<int>& ids, const char* kind, const std::string& call,
                       const CallFacts& f, bool hasCode, long code) {
    std::string list;
    for (int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    // Flags decide about null where an empty text can be a real name: the default value has the
    // name "", which must come out as "" and not as null. Fields written with OrNull have no such
    // case.
    const bool registry = !f.root.empty();
    return "{\"ids\":[" + list + "],\"kind\":\"" + kind + "\",\"call\":" + JsonString(call) +
           ",\"place\":" + OrNull(f.place) + ",\"root\":" + OrNull(f.root) +
           ",\"key\":" + (registry ? JsonString(f.key) : std::string("null")) +
           ",\"value\":" + (f.isValue ? JsonString(f.value) : std::string("null")) + ",\"view\":" + OrNull(f.view) +
           ",\"service\":" + OrNull(f.service) +
           ",\"before\":" + (f.hasStates ? StateJson(f.beforeState) : std::string("null")) +
           ",\"after\":" + (f.hasStates ? StateJson(f.afterState) : std::string("null")) +
           ",\"code\":" + (hasCode ? std::to_string(code) : std::string("null")) +
           ",\"result\":" + (hasCode ? JsonString(ResultText(code)) : std::string("null")) + "}";
}

std::string ReportedChangeJson(const ReportEntry& e) {
    const bool already = e.kind == ReportEntry::Kind::Already;
    // The order matters: a refused call also has a code, so refused is asked before the code. A
    // call with code 2 that was not refused is "no effect".
    const char* kind = already ? "already" : e.refused ? "refused" : e.code == 0 ? "change" : "no effect";
    CallFacts f = e.facts;
    // Left out: the place stays as it is.
    if (already) f.afterState = f.beforeState;
    return ChangeJson(e.ids, kind, e.text, f, !already, e.code);
}

std::string PlannedChangeJson(const ql::RecordedChange& c, int id) {
    // The same marks as the plan's text: a change, a call left out because
    // its place is already so, a call that changes nothing, or what follows
    // a program start.
    const bool already = c.alreadySo;
    const bool wait = c.kind == ql::ChangeKind::Wait && !already;
    // An assumed call counts as a change even when it is not marked effective.
    const bool change = !already && (c.assumed || c.effective);
    const char* kind = already ? "already" : wait ? "then" : change ? "change" : "no effect";
    CallFacts f = CallFactsOf(c);
    if (already) f.afterState = f.beforeState;
    // The call's words need the UTF-8 copy, but CallFactsOf above takes the record unconverted
    // because it converts by itself. A call left out and a wait have no system code, so both get
    // null.
    return ChangeJson({id}, kind, ChangeText(WithUtf8Names(c)), f, !already && !wait, c.result);
}

std::string IdArray(const std::vector<TweakId>& ids) {
    std::string out = "[";
    for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? "," : "") + std::to_string(ids[i]);
    return out + "]";
}

std::string EffectRecapJson(const std::vector<TweakId>& ids, const std::vector<EffectState>& effects,
                            const std::vector<TweakId>* pending) {
    std::vector<TweakId> yes, no, na;
    // Pairs ids and effects by position and stops at the shorter list.
    for (std::size_t i = 0; i < ids.size() && i < effects.size(); ++i) {
        std::vector<TweakId>& to = effects[i] == EffectState::InEffect      ? yes
                                   : effects[i] == EffectState::NotInEffect ? no
                                                                            : na;
        // An id given twice is listed once, at its first place: ids 4, 1, 4, all in effect, give
        // [4,1]. The pending list is written as it comes.
        bool seen = false;
        for (TweakId t : to) seen = seen || t == ids[i];
        if (!seen) to.push_back(ids[i]);
    }
    std::string out = "{\"inEffect\":" + IdArray(yes) + ",\"notInEffect\":" + IdArray(no) +
                      ",\"notApplicable\":" + IdArray(na);
    // A null pointer leaves the member out, while an empty list writes [], which says that nothing
    // is left to do.
    if (pending) out += ",\"pending\":" + IdArray(*pending);
    return out + "}";
}

}  // namespace qlcli
