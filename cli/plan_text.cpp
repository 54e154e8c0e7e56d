#include "cli/plan_text.h"

#include "app/command_line.h"
#include "cli/change_text.h"
#include "cli/reg_text.h"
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
    if (id < 0 || !ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id))) {
        return "not accepted on the command line: skipped";
    }
    if (!ql::FindCatalogEntry(id)) return "not in the catalog: nothing to do";
    return std::string();
}

std::string PlanText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                     const LabelFn& labels) {
    std::string out;
    // Each id's changes follow it; a repeated id runs again and finds the
    // state its first run leaves.
    std::size_t next = 0;
    const auto& changes = record.changes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += TweakTitle(ids[i], labels) + "\n";
        const std::string skip = SkipReason(ids[i]);
        if (!skip.empty()) {
            out += "  " + skip + "\n";
            continue;
        }
        const std::size_t first = next;
        for (; next < changes.size() && changes[next].tag == static_cast<int>(i); ++next) {
            const ql::RecordedChange& c = changes[next];
            const std::string now = PriorText(c);
            const std::string tail = now.empty() ? std::string() : "  (now: " + now + ")";
            if (c.kind == ql::ChangeKind::Wait) {
                out += "  then: " + ChangeText(c) + "\n";
            } else if (c.assumed) {
                out += "  change: " + ChangeText(c) + "  (a dry run starts no program)\n";
            } else if (c.effective) {
                out += "  change: " + ChangeText(c) + tail + "\n";
            } else if (c.kind == ql::ChangeKind::CreateKey && c.result == 0) {
                out += "  no effect: " + ChangeText(c) + "  (the key exists: it is only opened)\n";
            } else {
                out += "  no effect: " + ChangeText(c) + " -> " + ResultText(c.result) + tail + "\n";
            }
        }
        if (first == next) out += "  nothing to do\n";
    }
    return out;
}

}  // namespace qlcli
