// The words for one recorded change, the same in the plan, the apply report,
// the registry file's comments and undo: "set HKEY_CURRENT_USER\...\Preferences
// [SilentAcquisition] REG_BINARY 00", "stop service wuauserv", ...
#pragma once
#include <string>

#include "platform/change_record.h"

namespace qlcli {

std::string ChangeText(const ql::RecordedChange& c);

// The state of the change's place just before it, as the record knows it:
// "missing", "REG_DWORD 0x00000001 (1)", "3 (on demand)", "running".
std::string PriorText(const ql::RecordedChange& c);

}  // namespace qlcli
