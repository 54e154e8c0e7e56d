// Puts back the state a backup recorded: values rewritten or deleted, keys
// that were there recreated, keys that were not removed again when empty,
// start types set back, services started that ran before. Reads go to the
// plain platform, changes to the recording one, so that each change is
// reported with its result.
#pragma once
#include "cli/backup_format.h"
#include "cli/plan_text.h"
#include "cli/probe.h"
#include "cli/recording.h"

namespace qlcli {

struct UndoTarget {
    const ql::Platform& plain;
    const ql::Platform& recording;
    IProbe& probe;
    Report& report;
};

void RunUndo(const Backup& backup, UndoTarget& target, const LabelFn& labels);

}  // namespace qlcli
