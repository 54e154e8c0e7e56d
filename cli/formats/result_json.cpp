#include "cli/formats/result_json.h"

#include "cli/formats/change_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"

namespace qlcli {

namespace {

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

template <typename T>
std::string Numbers(const std::vector<T>& v) {
    std::string out = "[";
    for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + std::to_string(v[i]);
    return out + "]";
}

std::string CallJson(const ReportEntry& e) {
    const bool already = e.kind == ReportEntry::Kind::Already;
    const char* kind = already ? "already" : e.refused ? "refused" : e.code == 0 ? "change" : "no effect";
    std::string j = "{\"ids\":" + Numbers(e.ids) + ",\"kind\":\"" + kind + "\",\"call\":" + JsonString(e.text) +
                    ",\"place\":" + OrNull(e.facts.place) + ",\"before\":" + OrNull(e.facts.before) +
                    ",\"after\":" + OrNull(already ? e.facts.before : e.facts.after);
    if (already) return j + ",\"code\":null,\"result\":null}";
    return j + ",\"code\":" + std::to_string(e.code) + ",\"result\":" + JsonString(ResultText(e.code)) + "}";
}

}  // namespace

std::string ChangingJson(const std::string& command, const std::vector<IdResult>& ids,
                         const std::vector<ReportEntry>& entries, int refusals, int exitCode,
                         const TweakTexts& texts) {
    std::vector<TweakId> changed, already, missed, na;
    std::string out = "{\"command\":" + JsonString(command) + ",\"exitCode\":" + std::to_string(exitCode) +
                      ",\n\"ids\":[";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const IdResult& r = ids[i];
        out += std::string(i ? ",\n" : "\n") + "{\"id\":" + std::to_string(r.id) +
               ",\"label\":" + JsonString(texts.Label(r.id)) + ",\"before\":" + OrNull(r.before) +
               ",\"after\":" + OrNull(r.after) + ",\"outcome\":" + JsonString(r.outcome) +
               ",\"why\":" + OrNull(r.why) + "}";
        if (r.outcome == "changed") changed.push_back(r.id);
        else if (r.outcome == "already") already.push_back(r.id);
        else if (r.outcome == "not reached") missed.push_back(r.id);
        else na.push_back(r.id);
    }
    out += "],\n\"calls\":[";
    bool first = true;
    for (const ReportEntry& e : entries) {
        if (e.kind == ReportEntry::Kind::Info) continue;
        out += std::string(first ? "\n" : ",\n") + CallJson(e);
        first = false;
    }
    out += "],\n\"recap\":{\"changed\":" + Numbers(changed) + ",\"already\":" + Numbers(already) +
           ",\"notReached\":" + Numbers(missed) + ",\"notApplicable\":" + Numbers(na) +
           ",\"refused\":" + std::to_string(refusals) + "}}\n";
    return out;
}

std::string CheckJson(const std::vector<IdVerdict>& verdicts, const TweakTexts& texts, int exitCode) {
    std::vector<TweakId> pending;
    std::string out = "{\"check\":[";
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        const IdVerdict& v = verdicts[i];
        std::string changes = "[";
        for (std::size_t k = 0; k < v.changes.size(); ++k) {
            changes += (k ? "," : "") + JsonString(ChangeText(WithUtf8Names(*v.changes[k])));
        }
        out += std::string(i ? ",\n" : "\n") + "{\"id\":" + std::to_string(v.id) +
               ",\"label\":" + JsonString(texts.Label(v.id)) + ",\"effect\":\"" +
               EffectWord(v.effect.state) + "\",\"pending\":" + (v.Pending() ? "true" : "false") +
               ",\"why\":" + OrNull(v.effect.state == EffectState::NotApplicable ? v.effect.why : std::string()) +
               ",\"changes\":" + changes + "],\"reEnabled\":" + ReEnabledJson(v.reEnabled) + "}";
        if (v.Pending()) pending.push_back(v.id);
    }
    out += "],\n\"pending\":" + Numbers(pending) + ",\"exitCode\":" + std::to_string(exitCode) + "}\n";
    return out;
}

}  // namespace qlcli
