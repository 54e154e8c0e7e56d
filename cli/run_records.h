// What a changing run keeps in the records folder: its id
// (YYYYMMDD-HHMMSS-N, the time it began in UTC and a number for the runs of
// that second), a signed backup named by it of what the run is about to
// change, and one line per changing call in the folder's append-only log.
// Nothing is written before the run's first changing call, so a run that
// changes nothing leaves no trace; the backups of all but the newest
// kKeptRuns runs are removed.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/run/audit_log.h"
#include "cli/formats/run_facts.h"
#include "platform/companion_names.h"
#include "platform/records_folder.h"

namespace qlcli {

constexpr int kKeptRuns = 100;
// The folder's log and the form of a backup's name.
extern const char kRecordsLog[];
std::string BackupNameOf(const std::string& run);

// Whether text is a run's id, YYYYMMDD-HHMMSS-N.
bool IsRunId(const std::string& text);
// The newest run whose backup the folder holds; empty when it holds none.
std::string NewestRun(ql::IRecordsFolder& folder);
// The name in the records folder at path, with the folder's own separator.
std::string InRecords(const std::string& path, const std::string& name);

// The call text of a run's last log line, before its recap.
extern const char kRecapCall[];
// The most of the log history reads.
constexpr std::size_t kMaxLogBytes = 64u << 20;

// A run as the log tells it.
struct RunSummary {
    std::string run, time, command;
    std::string ids;    // "1 4": every id its lines name, in the order first named
    std::string recap;  // "changed 2 (1 4), already 0, not reached 0, n/a 0"; empty without one
    // The ids of the recap line: for apply those it left in effect, for
    // restore and undo every id they were given.
    std::vector<int> recapIds;
};
// The runs of the log's lines, in the order they began; lines without a run
// (a --log file's, or of another form) are passed by.
std::vector<RunSummary> Runs(const std::string& log);
// For each id the last apply left in effect, that run, unless a restore or
// undo named the id after it.
std::map<int, ReEnabled> LastApplied(const std::vector<RunSummary>& runs);

class RunRecords {
public:
    // backup: the signed backup of what the run may change, made before it
    // began; empty for none.
    RunRecords(ql::IRecordsFolder& folder, std::string path, IFiles& files, std::string command,
               std::function<Identity()> identity, std::string backup);
    // Before each changing call; the first gives the run its id, writes its
    // backup and opens the log. False, with *why, when that failed: then
    // nothing may change.
    bool BeforeChange(std::string* why);
    bool Begun() const { return m_log != nullptr; }
    const std::string& Run() const { return m_run; }
    // The log, once begun; null before.
    AuditLog* Log() { return m_log.get(); }
    // Removes the backups of all but the newest kKeptRuns runs.
    void Prune();

private:
    std::string In(const std::string& name) const;

    ql::IRecordsFolder& m_folder;
    std::string m_path;
    IFiles& m_files;
    std::string m_command;
    std::function<Identity()> m_identity;
    std::string m_backup;
    bool m_failed = false;
    std::string m_why;
    std::string m_run;
    std::unique_ptr<AuditLog> m_log;
};

}  // namespace qlcli
