// The console companion's start on Windows: the library search order first,
// then the real backends (console, files, the Group Policy folder's files,
// identity, rights, the backup key, the service probe, the exact registry),
// the labels of the program's string table, its version resource and the
// last error, handed to the command with the arguments in UTF-8.
#pragma once
#include <string>
#include <vector>

#include "platform/companion.h"

namespace ql {

struct CompanionEntry {
    // Runs the command (the arguments without the program's name); its
    // result is the exit code.
    int (*command)(const std::vector<std::string>& args, CompanionSystem& system) = nullptr;
    // What each text line passes through before it reaches the console.
    std::string (*consoleText)(const std::string& utf8) = nullptr;
};

int RunWin32Companion(int argc, wchar_t** argv, const CompanionEntry& entry);

// The system's ANSI code page to UTF-8.
std::string Utf8FromAnsi(const std::string& narrow);

}  // namespace ql
