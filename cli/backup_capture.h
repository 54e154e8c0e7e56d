// Records the state of everything a plan touches, before anything changes:
// each value (existed, type, bytes), each key of a chain or deletion
// (existed; a key to be deleted with all its values), each service (start
// type, running).
#pragma once
#include <string>
#include <vector>

#include "cli/backup_format.h"
#include "cli/plan.h"
#include "cli/probe.h"

namespace qlcli {

// False, with the reason in *error, when some state cannot be read whole; a
// backup that would not be exact is not written.
bool CaptureBackup(const std::vector<TweakId>& ids, const std::vector<Step>& steps, IProbe& probe,
                   Backup* out, std::string* error);

}  // namespace qlcli
