// Everything the companion asks of the system it runs on, in one place: the
// engine's platform and the companion's own seams. The Windows entry fills
// it with the real backends, tests with the in-memory ones.
#pragma once
#include <functional>
#include <string>

#include "platform/backup_key.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/gpo_files.h"
#include "platform/identity.h"
#include "platform/platform.h"
#include "platform/probe.h"
#include "platform/records_folder.h"
#include "platform/restore_point.h"

namespace ql {

struct CompanionSystem {
    // The system's backends; their prompts print on standard error.
    Platform platform;
    IConsole* console = nullptr;
    IProbe* probe = nullptr;
    IFiles* files = nullptr;
    // This computer's key for the backups' authentication line.
    IBackupKey* backupKey = nullptr;
    // The folders and files of a Group Policy object.
    IGpoFiles* gpoFiles = nullptr;
    // System Restore, asked for a point before the first change; null where
    // the system is not to be asked.
    IRestorePoint* restorePoint = nullptr;
    // The folder of the companion's own records, for administrators only;
    // null where there is none (the changing commands then keep none).
    IRecordsFolder* records = nullptr;
    std::function<Identity()> identity;
    // A text of the program's string table by its id (UTF-8); empty when
    // there is none.
    std::function<std::string(int)> labels;
    // The platform's code for the service or program call that just failed.
    std::function<long()> lastError;
    // Whether the process may change the system; false with a short reason.
    // Without it, no changing command runs.
    std::function<bool(std::string* why)> adminRights;
    // The program's version, "3.4.1.0".
    std::string version;
};

}  // namespace ql
