// Restore points through SRSetRestorePointW of the system folder's
// srclient.dll (Windows XP to 11), loaded by its full path on first use.
#pragma once
#include "platform/restore_point.h"

namespace ql {

class Win32RestorePoint : public IRestorePoint {
public:
    RestorePointAnswer Begin(const std::string& description) override;
    RestorePointAnswer End(std::int64_t sequence, bool nothingChanged) override;
};

}  // namespace ql
