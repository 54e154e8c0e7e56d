// A tweak's number, as the catalog, the command line, the records and the
// files made from them all name it. Below everything that speaks of tweaks,
// so that the formats can name one without knowing the catalog.
#pragma once
#include <cstdint>

typedef std::int32_t TweakId;

namespace ql {

constexpr TweakId kFirstTweak = 0;

// Room for every tweak number, in the tables indexed by it (the dialog's
// item handles, a selection's marks) and as the bound of an id read from a
// file. The catalog's last number stays below it; its static_assert
// (engine/catalog.cpp) says when to raise it.
constexpr int kTweakSlots = 64;

}  // namespace ql
