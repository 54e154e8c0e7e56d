// The companion's records folder in the prefix, read as a later run and an
// administrator read it, step by step: after each run of a day-by-day
// script, the files there are what the runs so far leave and nothing else.
// A run adds one backup named by its id, signed with this computer's backup
// key, whose entries hold each place it changes as the prefix had it before
// and as it left it; it appends to the log one line per changing call (the
// place as fields, before and after as the prefix showed them) and its
// recap, and rewrites nothing written before. A run that changes nothing
// leaves every file as it was.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "tests/cli/wine_snapshot.h"

namespace qltest {

class RecordsBook {
public:
    // The folder as it is now (a test starts without one: PrefixGuard).
    RecordsBook();
    // The step changed nothing: every file byte for byte as before.
    void ExpectNoRun(const std::string& step);
    // The step was one run of command with ids, whose recap line (without
    // the command's name) is recap, taking the prefix from before to after.
    // Returns the run's id; empty when there is none.
    std::string ExpectRun(const std::string& step, const std::string& command, const std::vector<int>& ids,
                          const std::string& recap, const PrefixSnap& before, const PrefixSnap& after);
    // history: one line per run so far, oldest first.
    void ExpectHistory(const std::string& step) const;
    // The time a run began (its log's first line), "2027-01-03T10:00:00Z".
    std::string TimeOf(const std::string& run) const;

private:
    std::map<std::string, std::string> m_files;  // name -> bytes, as last seen
    std::vector<std::string> m_history;
    std::map<std::string, std::string> m_times;
};

}  // namespace qltest
