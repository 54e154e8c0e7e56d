// The words for one recorded change, the same in the plan, the apply report,
// the registry file's comments and undo: "set HKEY_CURRENT_USER\...\Preferences
// [SilentAcquisition] REG_BINARY 00", "stop service wuauserv", ...
#pragma once
#include <string>

#include "base/change_record.h"
#include "base/place_state.h"

namespace qlcli {

std::string ChangeText(const ql::RecordedChange& c);

// The change with its place names (key path, value and service name) in
// UTF-8, as backups and the exact registry name places; the engine names
// them in its narrow Windows-1252 text.
ql::RecordedChange WithUtf8Names(const ql::RecordedChange& c);

// The state of the change's place just before it, as the record knows it,
// and as the call leaves it where it succeeded (Unknown for a change that is
// not at a place: a program, a wait, a failed open).
ql::PlaceState PriorState(const ql::RecordedChange& c);
ql::PlaceState StateAfter(const ql::RecordedChange& c);
// PriorState's text: "absent", "REG_DWORD 0x00000001 (1)", "3 (on demand)",
// "running"; empty for a change that is not at a place.
std::string PriorText(const ql::RecordedChange& c);

}  // namespace qlcli
