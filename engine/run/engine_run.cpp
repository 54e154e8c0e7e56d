#include "engine/run/engine_run.h"

#include "formats/plan_text.h"
#include "platform/overlay/state_overlay.h"

namespace qlcli {

void ApplyEach(const std::vector<TweakId>& ids, const std::function<void(std::size_t)>& tag) {
    CTweakEngine engine;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (tag) tag(i);
        if (!SkipReason(ids[i]).empty()) continue;
        // Its result says nothing the record does not; the main program
        // does not look at it either.
        engine.ApplyTweak(ids[i]);
    }
}

ql::ChangeRecord DryRunApply(const std::vector<TweakId>& ids, const ql::Platform& system,
                             IProbe& probe, const std::function<long()>& lastError,
                             std::shared_ptr<ql::HeldKeys> held) {
    ql::StateOverlay dry(system, probe, lastError, std::move(held));
    {
        ql::ScopedPlatform scope(dry.Get());
        ApplyEach(ids, [&](std::size_t i) { dry.SetTag(static_cast<int>(i)); });
    }
    return dry.Record();
}

}  // namespace qlcli
