// The changes a step stands for, as the record holds them, for a step that
// was left out: a key chain's keys one by one, a program's start and its
// wait; each with the state that made it needless (a value already so, a
// value or key absent, a service stopped or running). And the records that
// come from the step walk alone, none of its changes made: every place
// applying ids can touch here, and the state applying them sets on any
// computer.
#pragma once
#include <vector>

#include "base/change_record.h"
#include "engine/step_walk.h"
#include "engine/tweak_engine.h"

namespace qlcli {

std::vector<ql::RecordedChange> ChangesOfStep(const ql::StepEvent& e);

// The walk's rule (ql::IsAlreadySo) for a call as a record holds it, with
// the state before as the call found it where it reached its place: a value
// or key written or made, a value or key to delete found or not found, a
// start type changed, a service whose manager took the stop or start or
// answered that it was not running or already ran. False for a call that
// did not reach its place, and for programs and waits.
bool IsAlreadySoAsRecorded(const ql::RecordedChange& c);

// Every change applying the ids (in order, each change tagged with its id's
// position) can make, whatever this computer holds: each changing step of
// each branch the conditions take here, none of them made, and before each
// value write the creation of every key on its path (apply makes those that
// are missing). Reads the conditions through the current platform; changes
// nothing.
ql::ChangeRecord EveryChangeOfApply(const std::vector<TweakId>& ids);

// The state applying the ids sets on any computer, not only on this one:
// every change of the branches a computer takes on which every key the
// steps change is there, every service named is installed and every account
// looked up exists; one that would find nothing here (a value or key to
// delete that is not here) is still the tweak's intent, and a file carries
// it in its harmless form. The registry is taken as 64-bit Windows has it: a
// place that 32-bit and 64-bit programs each read in their own view is in
// the record in both views. Reads the other conditions through system.
ql::ChangeRecord DesiredStateRun(const std::vector<TweakId>& ids, const ql::Platform& system);

}  // namespace qlcli
