// Whether a tweak is in effect, as the companion reports it (status, check
// and the results of apply, restore and undo). For nearly every id this is
// the engine's own status query. The query for the support account answers
// whether the deletion can still be made; here "in effect" means the account
// is gone, and an edition the deletion is not made on is said as such. A
// tweak whose product is not on the system does not apply either: what each
// tweak needs (its service, Office XP, Messenger, an edition) is the
// catalog's `needs` column.
#pragma once
#include <string>

#include "platform/probe.h"
#include "engine/tweak_engine.h"

namespace qlcli {

enum class EffectState { InEffect, NotInEffect, NotApplicable };

struct Effect {
    EffectState state = EffectState::NotInEffect;
    // Why the tweak does not apply here; empty otherwise.
    std::string why;
};

// Reads the system afresh through the current platform; probe tells a
// service that is not installed from one whose configuration cannot be read.
Effect ReadEffect(TweakId id, IProbe& probe);

// For a tweak that acts on one edition only: which, and that a file cannot
// carry the step; "" for every other id.
std::string EditionNote(TweakId id);

// "yes", "no", "n/a".
const char* EffectWord(EffectState state);

}  // namespace qlcli
