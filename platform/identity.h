// Where and as whom the companion runs, and when: what a backup and the
// audit log record of the run.
#pragma once
#include <string>

namespace ql {

struct Identity {
    std::string computer;
    std::string user;  // the SID, "S-1-5-..."
    std::string time;  // UTC, "2026-12-18T19:04:05Z"
};

}  // namespace ql
