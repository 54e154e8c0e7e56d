// The engine's apply and restore as the companion runs them: the step walk
// with the converging policy, so that a step whose place is already so is
// left out, and only for ids that the operation can act on here. Plan and
// check run it over the dry run, apply and restore over the recorded system.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "engine/run/effect.h"
#include "engine/tweak_engine.h"
#include "base/change_record.h"

namespace qlcli {

enum class Operation { Apply, Restore };

// A step left out as already so, as the record's change (or changes: a key
// chain's keys one by one, a program's start and its wait).
using AlreadySink = std::function<void(ql::RecordedChange)>;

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
    // Before the id at position i; with the reason when it is passed by.
    std::function<void(std::size_t i, const std::string& passBy)> before;
    // A call left out because its place is already so.
    AlreadySink left;
    // Before each changing call the walk makes (none: nothing to do); false
    // leaves the call out, and the run makes no change.
    std::function<bool()> beforeChange;
};

void RunConverged(const ConvergedRun& run);

// What applying the ids would do, converged: the dry run's record with the
// calls left out in their places (each as IsAlreadySo sees it), or without
// them (leftOut false: only the calls apply would make). Changes nothing.
ql::ChangeRecord ConvergedDryRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError, bool leftOut = true);

}  // namespace qlcli
