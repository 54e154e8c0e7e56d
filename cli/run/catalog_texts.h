// The catalog's facts in the companion's words: a tweak's label from the
// string table, why apply passes an id by, and what a file for other
// computers notes of the places a tweak reads besides those it writes. The
// formats print them (TweakTexts) without knowing the catalog.
#pragma once
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/tweak_id.h"
#include "cli/formats/tweak_texts.h"

namespace qlcli {

// The tree label of a tweak; empty for ids without one.
std::string TweakLabel(TweakId id, const LabelFn& labels);

// Why apply passes an id by: "" when it applies it.
std::string SkipReason(TweakId id);

// The notes for the id at position tag of the record: the places the status
// query reads besides those apply writes, a program the values are for, an
// edition the tweak acts on only; found from the places the id's record
// touches, as the catalog names them.
std::vector<std::string> MachineNotes(TweakId id, const ql::ChangeRecord& record, int tag);

// For a tweak that acts on one edition only: which, and that a file cannot
// carry the step; "" for every other id.
std::string EditionNote(TweakId id);

// All of the above, as the formats take them.
TweakTexts CatalogTexts(const LabelFn& labels);

}  // namespace qlcli
