#include "cli/formats/plan_text.h"

#include "cli/formats/change_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"

namespace qlcli {

std::string PlanStepText(const ql::RecordedChange& c) {
    const std::string now = PriorText(c);
    const std::string tail = now.empty() ? std::string() : "  (now: " + now + ")";
    if (c.alreadySo) {
        if (c.kind == ql::ChangeKind::Wait) return "already: " + ChangeText(c) + "  (no program step to wait for)";
        if (c.kind == ql::ChangeKind::StartProgram) {
            return "already: " + ChangeText(c) + "  (the tweak is in effect: the program is not needed)";
        }
        return "already: " + ChangeText(c) + tail;
    }
    if (c.kind == ql::ChangeKind::Wait) return "then: " + ChangeText(c);
    if (c.assumed) return "change: " + ChangeText(c) + "  (a dry run starts no program)";
    if (c.effective) return "change: " + ChangeText(c) + tail;
    return "no effect: " + ChangeText(c) + " -> " + ResultText(c.result) + tail;
}

std::string PlanText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                     const TweakTexts& texts, const std::vector<std::string>& passBy) {
    std::string out;
    // Each id's changes follow it; a repeated id runs again and finds the
    // state its first run leaves.
    std::size_t next = 0;
    const auto& changes = record.changes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += TweakTitle(ids[i], texts) + "\n";
        const std::string skip = i < passBy.size() ? passBy[i] : texts.Skip(ids[i]);
        if (!skip.empty()) {
            out += "  " + skip + "\n";
            continue;
        }
        const std::size_t first = next;
        for (; next < changes.size() && changes[next].tag == static_cast<int>(i); ++next) {
            const ql::RecordedChange& c = changes[next];
            out += "  " + PlanStepText(c) + "\n";
        }
        if (first == next) out += "  nothing to do\n";
    }
    return out;
}

namespace {

std::string ReportedStepText(const ReportEntry& e) {
    const std::string tail = e.facts.before.empty() ? std::string() : "  (now: " + e.facts.before + ")";
    switch (e.kind) {
        case ReportEntry::Kind::Info: return e.text;
        case ReportEntry::Kind::Already: return "already: " + e.text + tail;
        case ReportEntry::Kind::Call: break;
    }
    if (e.code == 0) return "change: " + e.text + tail;
    return (e.refused ? "refused: " : "no effect: ") + e.text + " -> " + ResultText(e.code) + tail;
}

}  // namespace

std::string PlanReportText(const std::vector<TweakId>& ids, const std::vector<ReportEntry>& entries,
                           const TweakTexts& texts) {
    std::string out;
    for (const ReportEntry& e : entries) {
        if (e.ids.empty()) out += EscapeControls(ReportedStepText(e)) + "\n";
    }
    std::vector<TweakId> shown;
    for (TweakId id : ids) {
        bool again = false;
        for (TweakId s : shown) again = again || s == id;
        if (again) continue;
        shown.push_back(id);
        out += TweakTitle(id, texts) + "\n";
        bool any = false;
        for (const ReportEntry& e : entries) {
            if (e.ids.empty() || e.ids.front() != static_cast<int>(id)) continue;
            out += "  " + EscapeControls(ReportedStepText(e)) + "\n";
            any = true;
        }
        if (!any) out += "  nothing to do\n";
    }
    return out;
}

}  // namespace qlcli
