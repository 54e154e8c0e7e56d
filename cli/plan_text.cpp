#include "cli/plan_text.h"

#include "app/command_line.h"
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

std::string PlanText(const std::vector<TweakId>& ids, const std::vector<Step>& steps,
                     const LabelFn& labels) {
    std::string out;
    // Each id's steps follow it; a repeated id is planned again (and finds
    // the state its first run leaves).
    std::size_t next = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const TweakId id = ids[i];
        out += TweakTitle(id, labels) + "\n";
        const std::string skip = SkipReason(id);
        if (!skip.empty()) {
            out += "  " + skip + "\n";
            continue;
        }
        const std::size_t first = next;
        while (next < steps.size() && steps[next].order == i) {
            const Step& s = steps[next++];
            if (s.kind == StepKind::Note) {
                out += "  note: " + s.text + "\n";
            } else if (s.kind == StepKind::Wait) {
                out += "  then: " + ChangeText(s) + "\n";
            } else if (s.takesEffect) {
                out += "  change: " + ChangeText(s) + "  (now: " + s.now + ")\n";
            } else {
                out += "  no effect: " + ChangeText(s) + "  (now: " + s.now + "; " + s.why + ")\n";
            }
        }
        if (first == next) out += "  nothing to do\n";
    }
    return out;
}

}  // namespace qlcli
