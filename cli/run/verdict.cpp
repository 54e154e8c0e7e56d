#include "cli/run/verdict.h"

#include <algorithm>


namespace qlcli {

bool IsPendingChange(const ql::RecordedChange& c) {
    if (c.kind == ql::ChangeKind::Wait || c.alreadySo) return false;
    return c.assumed || c.effective;
}

std::vector<IdVerdict> Verdicts(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, IProbe& probe) {
    std::vector<IdVerdict> out;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto it = std::find_if(out.begin(), out.end(), [&](const IdVerdict& v) { return v.id == ids[i]; });
        if (it == out.end()) {
            IdVerdict v;
            v.id = ids[i];
            v.effect = ReadEffect(ids[i], probe);
            out.push_back(std::move(v));
            it = out.end() - 1;
        }
        for (const ql::RecordedChange& c : record.changes) {
            if (c.tag == static_cast<int>(i) && IsPendingChange(c)) it->changes.push_back(&c);
        }
    }
    return out;
}

}  // namespace qlcli
