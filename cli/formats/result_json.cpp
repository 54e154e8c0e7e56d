#include "cli/formats/result_json.h"

#include "cli/formats/text.h"

namespace qlcli {

namespace {

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

}  // namespace

std::string ChangingJson(const EnvelopeHead& head, const std::vector<IdResult>& ids,
                         const std::vector<ReportEntry>& entries, int refusals, const TweakTexts& texts) {
    std::vector<TweakId> changed, already, missed, na;
    std::vector<std::string> idItems, changeItems;
    for (const IdResult& r : ids) {
        idItems.push_back("{\"id\":" + std::to_string(r.id) + ",\"label\":" + JsonString(texts.Label(r.id)) +
                          ",\"effectBefore\":" + OrNull(r.before) + ",\"effect\":" + OrNull(r.after) +
                          ",\"outcome\":" + JsonString(r.outcome) + ",\"why\":" + OrNull(r.why) + "}");
        if (r.outcome == "changed") changed.push_back(r.id);
        else if (r.outcome == "already") already.push_back(r.id);
        else if (r.outcome == "not reached") missed.push_back(r.id);
        else na.push_back(r.id);
    }
    for (const ReportEntry& e : entries) {
        if (e.kind != ReportEntry::Kind::Info) changeItems.push_back(ReportedChangeJson(e));
    }
    return EnvelopeJson(head, idItems, changeItems,
                        "{\"changed\":" + IdArray(changed) + ",\"already\":" + IdArray(already) +
                            ",\"notReached\":" + IdArray(missed) + ",\"notApplicable\":" + IdArray(na) +
                            ",\"refused\":" + std::to_string(refusals) + "}");
}

std::string CheckJson(const EnvelopeHead& head, const std::vector<IdVerdict>& verdicts, const TweakTexts& texts) {
    std::vector<TweakId> ids, pending;
    std::vector<EffectState> effects;
    std::vector<std::string> idItems, changeItems;
    for (const IdVerdict& v : verdicts) {
        idItems.push_back("{\"id\":" + std::to_string(v.id) + ",\"label\":" + JsonString(texts.Label(v.id)) +
                          ",\"effect\":\"" + EffectWord(v.effect.state) + "\",\"pending\":" +
                          (v.Pending() ? "true" : "false") + ",\"why\":" +
                          OrNull(v.effect.state == EffectState::NotApplicable ? v.effect.why : std::string()) +
                          ",\"reEnabled\":" + ReEnabledJson(v.reEnabled) + "}");
        for (const ql::RecordedChange* c : v.changes) changeItems.push_back(PlannedChangeJson(*c, v.id));
        ids.push_back(v.id);
        effects.push_back(v.effect.state);
        if (v.Pending()) pending.push_back(v.id);
    }
    return EnvelopeJson(head, idItems, changeItems, EffectRecapJson(ids, effects, &pending));
}

}  // namespace qlcli
