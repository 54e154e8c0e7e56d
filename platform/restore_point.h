// A System Restore point around the companion's changes: begun before the
// first change, ended after the last, so that an administrator can go back
// with the system's own tool whatever the companion's records say.
#pragma once
#include <cstdint>
#include <string>

namespace ql {

struct RestorePointAnswer {
    // False: this system has no System Restore to ask (no srclient.dll, or
    // none with the call).
    bool available = true;
    // The call returned success.
    bool made = false;
    // The system's status: 0, or why no point was set (1058 System Restore
    // is off, 112 it stands by for lack of disk space, 1460 timed out, ...).
    long status = 0;
    // The point's number, which its end names.
    std::int64_t sequence = 0;
};

class IRestorePoint {
public:
    virtual ~IRestorePoint() = default;
    // The start of a change of settings, under description (cut to what the
    // system keeps).
    virtual RestorePointAnswer Begin(const std::string& description) = 0;
    // The end of the change begun as sequence. nothingChanged: the point is
    // cancelled, so that a run that changed nothing leaves none behind,
    // where the point is surely the caller's own.
    virtual RestorePointAnswer End(std::int64_t sequence, bool nothingChanged) = 0;
};

}  // namespace ql
