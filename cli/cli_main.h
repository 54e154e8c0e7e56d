// The companion's commands, independent of where they run: the Windows entry
// gives it the real backends, tests give it the in-memory ones.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "formats/backup_auth.h"
#include "platform/console.h"
#include "cli/exact_registry.h"
#include "platform/file_io.h"
#include "platform/gpo_files.h"
#include "formats/plan_text.h"
#include "platform/probe.h"
#include "platform/platform.h"

namespace qlcli {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;      // refused, not reached, or the output was lost
constexpr int kExitUsage = 2;        // usage error or bad file
constexpr int kExitPending = 3;      // changes pending (check, plan)
constexpr int kExitNoRights = 4;     // administrator rights needed; nothing changed
constexpr int kExitOutOfMemory = 5;

// Where and as whom the companion runs, and when.
struct Identity {
    std::string computer;
    std::string user;  // the SID, "S-1-5-..."
    std::string time;  // UTC, "2026-12-18T19:04:05Z"
};

struct CliEnv {
    // The system's backends; their prompts print on standard error.
    ql::Platform platform;
    IConsole* console = nullptr;
    IProbe* probe = nullptr;
    // The registry as the wide calls see it, for exact backups and undo.
    IExactRegistry* exact = nullptr;
    IFiles* files = nullptr;
    // This computer's key for the backups' authentication line.
    IBackupKey* backupKey = nullptr;
    // The folders and files of a Group Policy object.
    IGpoFiles* gpoFiles = nullptr;
    std::function<Identity()> identity;
    LabelFn labels;
    // The platform's code for the service or program call that just failed.
    std::function<long()> lastError;
    // Whether the process may change the system; false with a short reason.
    // Without it, no changing command runs.
    std::function<bool(std::string* why)> adminRights;
    // The program's version, "3.4.1.0".
    std::string version;
};

// Runs one command (args without the program's name, file names in UTF-8);
// returns the exit code.
int RunCli(const std::vector<std::string>& args, CliEnv& env);

}  // namespace qlcli
