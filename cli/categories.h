// The tree category that holds each tweak in the main dialog. The engine's
// catalog does not carry it, so the companion keeps its own small table.
#pragma once
#include "engine/tweak_engine.h"

namespace qlcli {

// The category's name as the tree shows it; null for a tweak without a tree
// item (25) and for ids outside the catalog.
const char* CategoryOf(TweakId id);

}  // namespace qlcli
