// Records, before anything changes, the state of every place a dry run of
// apply touches: each value (present, type, bytes as the wide calls store
// them), each key created or deleted (present; a key to be deleted with all
// its values), each service (start type read whole, running), and for each
// the state the dry run says apply leaves it in.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/formats/backup_format.h"
#include "platform/companion_names.h"
#include "base/change_record.h"

namespace qlcli {

// A service's start type read with the buffer size the manager names: 0 and
// the start type, ERROR_SERVICE_DOES_NOT_EXIST when it is not installed, or
// the code of the call that failed.
long ReadStartType(const std::string& name, const std::function<long()>& lastError, std::uint32_t* startType);

// False, with the reason in *error, when some state cannot be read whole; a
// backup that would not be exact is not written.
bool CaptureBackup(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, ql::IRegistry& exact,
                   IProbe& probe, const std::function<long()>& lastError, Backup* out, std::string* error);

}  // namespace qlcli
