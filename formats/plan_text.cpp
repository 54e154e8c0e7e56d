#include "formats/plan_text.h"

#include "formats/already_so.h"
#include "formats/change_text.h"
#include "formats/reg_text.h"
#include "engine/catalog.h"

namespace qlcli {

std::string TweakLabel(TweakId id, const LabelFn& labels) {
    const ql::CatalogEntry* e = ql::FindCatalogEntry(id);
    if (!e || e->labelString == 0 || !labels) return std::string();
    return labels(e->labelString);
}

std::string TweakTitle(TweakId id, const LabelFn& labels) {
    const std::string label = TweakLabel(id, labels);
    return label.empty() ? std::to_string(id) : std::to_string(id) + " " + label;
}

std::string SkipReason(TweakId id) {
    // The policies of Windows 10 and 11 are the companion's: the program's
    // command line keeps to the numbers of Windows XP.
    const ql::CatalogEntry* entry = id < 0 ? nullptr : ql::FindCatalogEntry(id);
    const bool companionOnly = entry && ql::WindowsReleaseNeeded(entry->needs) != 0;
    if (!companionOnly && (id < 0 || !ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id)))) {
        return "not accepted on the command line: skipped";
    }
    if (!ql::FindCatalogEntry(id)) return "not in the catalog: nothing to do";
    return std::string();
}

std::string PlanStepText(const ql::RecordedChange& c) {
    const std::string now = PriorText(c);
    const std::string tail = now.empty() ? std::string() : "  (now: " + now + ")";
    if (IsAlreadySo(c)) {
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
                     const LabelFn& labels, const std::vector<std::string>& passBy) {
    std::string out;
    // Each id's changes follow it; a repeated id runs again and finds the
    // state its first run leaves.
    std::size_t next = 0;
    const auto& changes = record.changes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += TweakTitle(ids[i], labels) + "\n";
        const std::string skip = i < passBy.size() ? passBy[i] : SkipReason(ids[i]);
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

}  // namespace qlcli
