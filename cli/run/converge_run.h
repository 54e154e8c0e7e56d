// The engine's apply and restore as the companion runs them: the step walk
// with the converging policy, so that a step whose place is already so is
// left out, and only for ids that the operation can act on here; and the
// plain apply over a state overlay that the backup and export work from. Plan and
// check run it over a state overlay, apply and restore over the system,
// reported step by step.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "cli/run/effect.h"
#include "engine/step_walk.h"
#include "engine/tweak_engine.h"
#include "platform/overlay/state_overlay.h"

namespace qlcli {

enum class Operation { Apply, Restore };

// Why the operation passes the id by without a call ("" when it acts on
// it): apply as the main program's command line does (13, 25), an id that
// does not apply here, and for restore one that cannot be undone. Reads
// the system through the current platform.
std::string PassBy(Operation op, TweakId id, IProbe& probe);

struct ConvergedRun {
    Operation op = Operation::Apply;
    const std::vector<TweakId>* ids = nullptr;
    // The system as it is, for the reads that decide what runs.
    const ql::Platform* system = nullptr;
    // Where the calls go, and where each place is read before its step
    // (without recording).
    const ql::Platform* below = nullptr;
    const ql::Platform* reads = nullptr;
    IProbe* probe = nullptr;
    // The platform's code of the service or program call that just failed.
    std::function<long()> lastError;
    // Before the id at position i; with the reason when it is passed by.
    std::function<void(std::size_t i, const std::string& passBy)> before;
    // Hears each step, made or left out as already so.
    ql::IStepObserver* observer = nullptr;
    // Before each changing call the walk makes (none: nothing to do); false
    // leaves the call out, and the run makes no change.
    std::function<bool()> beforeChange;
};

void RunConverged(const ConvergedRun& run);

// The engine's apply of each id that apply applies (SkipReason is empty), in
// order, as the walk makes it with the options given: on the current
// platform, or where the policy sends it; tag(i) runs before the id at
// position i. Without a policy a write makes the keys its path lacks, as
// the companion's apply does.
void ApplyEach(const std::vector<TweakId>& ids, const std::function<void(std::size_t)>& tag,
               ql::WalkOptions walk = ql::WalkOptions());

// What applying the ids would do to the system: the walk over a state
// overlay of it, every changing call the engine makes answered as the system
// would answer it, each tagged with the position of its id. Changes nothing.
// held: what the system held, as the command's other overlays read it.
ql::ChangeRecord DryRunApply(const std::vector<TweakId>& ids, const ql::Platform& system,
                             IProbe& probe, const std::function<long()>& lastError,
                             std::shared_ptr<ql::HeldKeys> held = nullptr);

// What applying the ids would do, converged: the walk over a state overlay
// of the system, its record with the calls left out in their places, each
// change marked alreadySo by the walk's rule (a call left out, or one that
// found its place so: a chain's key that was there). Changes nothing. held: what the system held, as
// the command's other overlays read it (null: read here).
// leftOut false: only the calls apply would make. op: restore's walk
// instead, as restore converges it.
ql::ChangeRecord ConvergedDryRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError,
                                 std::shared_ptr<ql::HeldKeys> held = nullptr, bool leftOut = true,
                                 Operation op = Operation::Apply);

// The same for restore: every changing call the engine's restore of the ids
// makes (of those that can be undone and apply here), over a state overlay.
ql::ChangeRecord DryRunRestore(const std::vector<TweakId>& ids, const ql::Platform& system,
                               IProbe& probe, const std::function<long()>& lastError,
                               std::shared_ptr<ql::HeldKeys> held = nullptr);

// Makes in the overlay what a step made on the system, so that reads of the
// overlay see the system as the walk leaves it; after a program has started
// the overlay reads the system again.
void Mirror(const ql::StepEvent& e, ql::OverlayRegistry& overlay);

}  // namespace qlcli
