// The system programs the engine starts, and where it starts them from.
#pragma once
#include <cstdint>
#include <string>

namespace ql {

constexpr const char kRunDll32Program[] = "RunDll32.exe";
constexpr const char kNetProgram[] = "net.exe";

// name's full path in the system folder (the system seam's SystemFolder).
// False when the folder cannot be read: the program is then not started at
// all, since a bare name is looked up in the program's own folder and the
// current directory before the system folder.
bool SystemProgramPath(const char* name, std::string* path);

// How the engine starts a system program: its full path, parameters and
// folder (none for the account deletion), hidden, and how long it then
// waits for it.
struct ProgramCall {
    std::string file;
    std::string parameters;
    bool hasDirectory = false;
    std::string directory;
    std::uint32_t waitMs = 0;
};
enum class SystemProgram : std::uint32_t;
// False when the program would not be started (the system folder or the
// Windows folder cannot be read); waitMs is set either way. Reads only.
bool DescribeProgram(SystemProgram program, ProgramCall* out);

// Starts the program hidden, as DescribeProgram names it, and waits its
// time: false where it could not be named and none was started; *started
// whether the system started it. *call the program as named.
bool StartSystemProgram(SystemProgram program, ProgramCall* call, bool* started);

}  // namespace ql
