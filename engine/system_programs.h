// The system programs the engine starts, and where it starts them from.
#pragma once
#include <string>

namespace ql {

constexpr const char kRunDll32Program[] = "RunDll32.exe";
constexpr const char kNetProgram[] = "net.exe";

// name's full path in the system folder (the system seam's SystemFolder).
// False when the folder cannot be read: the program is then not started at
// all, since a bare name is looked up in the program's own folder and the
// current directory before the system folder.
bool SystemProgramPath(const char* name, std::string* path);

}  // namespace ql
