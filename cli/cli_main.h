// The companion's commands, independent of where they run: the Windows entry
// gives it the real backends, tests give it the in-memory ones.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/plan_text.h"
#include "cli/probe.h"
#include "platform/platform.h"

namespace qlcli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

struct CliEnv {
    // The system's backends; their prompts print on standard error.
    ql::Platform platform;
    IConsole* console = nullptr;
    IProbe* probe = nullptr;
    LabelFn labels;
    // The platform's code for the service or program call that just failed.
    std::function<long()> lastError;
};

// Runs one command (args without the program's name); returns the exit code.
int RunCli(const std::vector<std::string>& args, CliEnv& env);

}  // namespace qlcli
