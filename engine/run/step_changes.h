// The changes a step stands for, as the record holds them, for a step that
// was left out: a key chain's keys one by one, a program's start and its
// wait; each with the state that made it needless (a value already so, a
// value or key absent, a service stopped or running). And the record of
// every place applying ids can touch, from the step walk alone.
#pragma once
#include <vector>

#include "base/change_record.h"
#include "engine/step_walk.h"
#include "engine/tweak_engine.h"

namespace qlcli {

std::vector<ql::RecordedChange> ChangesOfStep(const ql::StepEvent& e);

// Every change applying the ids (in order, each change tagged with its id's
// position) can make, whatever this computer holds: each changing step of
// each branch the conditions take here, none of them made. Reads the
// conditions through the current platform; changes nothing.
ql::ChangeRecord EveryChangeOfApply(const std::vector<TweakId>& ids);

}  // namespace qlcli
