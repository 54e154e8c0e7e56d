// The one text form and the one JSON form of a place's state
// (base/place_state.h), for every report, log line, plan, undo line and
// JSON document: "absent", "present" (a key), a value as it reads
// ("REG_DWORD 0x00000001 (1)", REG_SZ "text", or its type and bytes), a
// start type ("4 (disabled)"), a service state ("running", "stopped"), or
// "unreadable: 5 (access denied)".
#pragma once
#include <string>

#include "base/place_state.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

using ql::PlaceKind;
using ql::PlaceState;

// A value's data as the wide calls store it (texts in UTF-16LE): a text of
// up to 48 characters quoted, its control characters escaped; anything else
// as its exact bytes, shortened.
std::string StateText(const PlaceState& s);
// {"kind":"absent"}, {"kind":"present"}, {"kind":"value","type":4,
// "typeName":"REG_DWORD","data":"01000000","shown":"REG_DWORD 0x00000001 (1)"}
// (a REG_SZ that is one text adds its whole "text"),
// {"kind":"startType","startType":4,"shown":"4 (disabled)"},
// {"kind":"service","service":"running"}, {"kind":"unreadable","error":5}.
std::string StateJson(const PlaceState& s);

// "stopped", "starting", "stopping", "running", "paused", "state unknown".
const char* ServiceStateWord(std::uint32_t state);

// A value as the narrow calls read it (texts in the system's code page),
// as the wide calls store it.
PlaceState NarrowValueState(std::uint32_t type, const Bytes& narrow);

}  // namespace qlcli
