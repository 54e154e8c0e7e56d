// The companion's commands, independent of where they run: the Windows entry
// gives it the real backends, tests give it the in-memory ones.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/formats/plan_text.h"
#include "platform/companion_names.h"

namespace qlcli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // refused, not reached, or the output was lost
constexpr int kExitUsage = 2;        // usage error or bad file
constexpr int kExitPending = 3;      // changes pending (check, plan)
constexpr int kExitNoRights = 4;     // administrator rights needed; nothing changed
constexpr int kExitOutOfMemory = 5;

// The system the commands run on (platform/companion.h).
using CliEnv = ql::CompanionSystem;

// Runs one command (args without the program's name, file names in UTF-8);
// returns the exit code.
int RunCli(const std::vector<std::string>& args, CliEnv& env);

}  // namespace qlcli
