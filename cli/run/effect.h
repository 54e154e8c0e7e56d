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

#include "cli/formats/run_facts.h"
#include "platform/companion_names.h"
#include "engine/tweak_engine.h"

namespace qlcli {

// Reads the system afresh through the current platform; probe tells a
// service that is not installed from one whose configuration cannot be read.
Effect ReadEffect(TweakId id, IProbe& probe);

}  // namespace qlcli
