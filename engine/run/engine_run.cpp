#include "engine/run/engine_run.h"

#include "formats/plan_text.h"
#include "engine/catalog.h"
#include "engine/run/converge_run.h"
#include "engine/step_walk.h"
#include "platform/dry_run/dry_run_platform.h"

namespace qlcli {

namespace {

// A write makes the keys its path lacks, as the companion's apply does.
class MakesMissingKeys : public ql::IStepPolicy {
public:
    bool CreatesMissingKeys(const ql::Step& s) override { return s.op == ql::Operation::Apply; }
};

}  // namespace

void ApplyEach(const std::vector<TweakId>& ids, const std::function<void(std::size_t)>& tag) {
    MakesMissingKeys policy;
    ql::WalkOptions walk;
    walk.policy = &policy;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (tag) tag(i);
        if (!SkipReason(ids[i]).empty()) continue;
        // Its result says nothing the record does not.
        ql::RunOperation(ids[i], ql::Operation::Apply, walk);
    }
}

ql::ChangeRecord DryRunApply(const std::vector<TweakId>& ids, const ql::Platform& system,
                             IProbe& probe, const std::function<long()>& lastError) {
    ql::DryRunPlatform dry(system, probe, lastError);
    {
        ql::ScopedPlatform scope(dry.Get());
        ApplyEach(ids, [&](std::size_t i) { dry.SetTag(static_cast<int>(i)); });
    }
    return dry.Record();
}

ql::ChangeRecord DryRunRestore(const std::vector<TweakId>& ids, const ql::Platform& system,
                               IProbe& probe, const std::function<long()>& lastError) {
    // What restore passes by (cannot be undone, does not apply here), as
    // the system says.
    std::vector<bool> passBy;
    {
        ql::ScopedPlatform plain(system);
        for (TweakId id : ids) passBy.push_back(!PassBy(Operation::Restore, id, probe).empty());
    }
    ql::DryRunPlatform dry(system, probe, lastError);
    {
        ql::ScopedPlatform scope(dry.Get());
        const ql::WalkOptions walk;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            dry.SetTag(static_cast<int>(i));
            if (!passBy[i]) ql::RunOperation(ids[i], ql::Operation::Restore, walk);
        }
    }
    return dry.Record();
}

}  // namespace qlcli
