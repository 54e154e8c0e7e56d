// A file's or folder's permissions widened, as a careless administrator or
// an installer might leave them: the Users group (S-1-5-32-545) may change
// it, and Everyone, which is what Wine keeps of it (Wine holds no
// permissions of its own for a file, only the host's mode bits, which have
// no room for a group of Windows). Made with the system's own calls: by name
// (SetNamedSecurityInfoW), or on a handle opened with READ_CONTROL and
// WRITE_DAC (SetSecurityInfo). False when a call failed.
#pragma once
#include <windows.h>

#include <string>

namespace qltest {

bool LetUsersChange(const std::wstring& path);
bool LetUsersChange(HANDLE handle);

}  // namespace qltest
