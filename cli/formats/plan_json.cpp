#include "cli/formats/plan_json.h"

#include "cli/formats/text.h"

namespace qlcli {

namespace {

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

std::vector<std::string> IdItems(const PlannedIds& p, const TweakTexts& texts) {
    std::vector<std::string> items;
    for (std::size_t i = 0; i < p.ids.size(); ++i) {
        const TweakId id = p.ids[i];
        const EffectState effect = i < p.effects.size() ? p.effects[i] : EffectState::NotInEffect;
        items.push_back("{\"id\":" + std::to_string(id) + ",\"label\":" + JsonString(texts.Label(id)) +
                        ",\"effect\":\"" + EffectWord(effect) + "\",\"pending\":" +
                        (i < p.pending.size() && p.pending[i] ? "true" : "false") +
                        ",\"why\":" + OrNull(i < p.passBy.size() ? p.passBy[i] : texts.Skip(id)) + "}");
    }
    return items;
}

std::string Recap(const PlannedIds& p) {
    std::vector<TweakId> pending;
    for (std::size_t i = 0; i < p.ids.size() && i < p.pending.size(); ++i) {
        if (p.pending[i]) pending.push_back(p.ids[i]);
    }
    return EffectRecapJson(p.ids, p.effects, &pending);
}

}  // namespace

std::string PlanJson(const EnvelopeHead& head, const PlannedIds& planned, const ql::ChangeRecord& record,
                     const TweakTexts& texts) {
    std::vector<std::string> changes;
    for (const ql::RecordedChange& c : record.changes) {
        if (c.tag < 0 || static_cast<std::size_t>(c.tag) >= planned.ids.size()) continue;
        changes.push_back(PlannedChangeJson(c, planned.ids[static_cast<std::size_t>(c.tag)]));
    }
    return EnvelopeJson(head, IdItems(planned, texts), changes, Recap(planned));
}

std::string PlanReportJson(const EnvelopeHead& head, const PlannedIds& planned,
                           const std::vector<ReportEntry>& entries, const TweakTexts& texts) {
    std::vector<std::string> changes;
    for (const ReportEntry& e : entries) {
        if (e.kind != ReportEntry::Kind::Info) changes.push_back(ReportedChangeJson(e));
    }
    return EnvelopeJson(head, IdItems(planned, texts), changes, Recap(planned));
}

}  // namespace qlcli
