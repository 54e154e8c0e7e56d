#include "engine/run/engine_run.h"

#include "formats/plan_text.h"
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

}  // namespace qlcli
