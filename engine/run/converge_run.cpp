#include "engine/run/converge_run.h"

#include <utility>

#include "engine/catalog_texts.h"
#include "engine/catalog.h"
#include "platform/dry_run/dry_run_platform.h"

namespace qlcli {

std::string PassBy(Operation op, TweakId id, IProbe& probe) {
    if (op == Operation::Apply) {
        const std::string skip = SkipReason(id);
        if (!skip.empty()) return skip;
    } else {
        const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
        if (!entry) return "not in the catalog: nothing to do";
        if (!ql::IsRestorable(*entry)) return "cannot be undone: nothing to do";
    }
    const Effect e = ReadEffect(id, probe);
    if (e.state == EffectState::NotApplicable) return "does not apply: " + e.why;
    return std::string();
}

void RunConverged(const ConvergedRun& run) {
    const std::vector<TweakId>& ids = *run.ids;
    TweakId current = -1;
    // What decides is read from the system itself, outside the decorators:
    // a read through them would be taken for a change that failed.
    auto needed = [&] {
        ql::ScopedPlatform plain(*run.system);
        return ReadEffect(current, *run.probe).state == EffectState::NotInEffect;
    };
    ConvergingPlatform converging(*run.below, *run.reads, *run.probe, needed, run.left);
    ql::ScopedPlatform scope(converging.Get());
    CTweakEngine engine;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        current = ids[i];
        std::string passBy;
        {
            ql::ScopedPlatform plain(*run.system);
            passBy = PassBy(run.op, ids[i], *run.probe);
        }
        if (run.before) run.before(i, passBy);
        if (!passBy.empty()) continue;
        // Their results say nothing the record does not.
        if (run.op == Operation::Apply) {
            engine.ApplyTweak(ids[i]);
        } else {
            engine.RestoreTweak(ids[i]);
        }
    }
}

ql::ChangeRecord ConvergedDryRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError) {
    ql::DryRunPlatform dry(system, probe, lastError);
    // Each left-out call with the place in the record it stands at.
    std::vector<std::pair<std::size_t, ql::RecordedChange>> left;
    int tag = -1;
    ConvergedRun run;
    run.op = Operation::Apply;
    run.ids = &ids;
    run.system = &system;
    run.below = &dry.Get();
    run.reads = &dry.Get();
    run.probe = &probe;
    run.before = [&](std::size_t i, const std::string&) {
        tag = static_cast<int>(i);
        dry.SetTag(tag);
    };
    run.left = [&](ql::RecordedChange c) {
        c.tag = tag;
        left.emplace_back(dry.Record().changes.size(), std::move(c));
    };
    RunConverged(run);
    ql::ChangeRecord merged;
    std::size_t next = 0;
    const auto& made = dry.Record().changes;
    for (auto& [at, c] : left) {
        for (; next < at; ++next) merged.changes.push_back(made[next]);
        merged.changes.push_back(std::move(c));
    }
    for (; next < made.size(); ++next) merged.changes.push_back(made[next]);
    return merged;
}

}  // namespace qlcli
