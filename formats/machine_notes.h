// What a file made for other computers says about the parts of a tweak that
// depend on the computer it reaches: the places the status query reads
// besides those apply writes, a program the values are for, an edition the
// tweak acts on only. Found from the places the id's record touches, as the
// catalog names them.
#pragma once
#include <string>
#include <vector>

#include "engine/tweak_engine.h"
#include "base/change_record.h"

namespace qlcli {

// The notes for the id at position tag of the record, in UTF-8, one sentence
// each.
std::vector<std::string> MachineNotes(TweakId id, const ql::ChangeRecord& record, int tag);

// For a tweak that acts on one edition only: which, and that a file cannot
// carry the step; "" for every other id.
std::string EditionNote(TweakId id);

}  // namespace qlcli
