// Puts back the state a backup recorded: values rewritten or deleted through
// the exact registry, keys that were there recreated, keys that were not
// removed again when empty, start types set back, services started that ran
// before. A place that is neither as recorded nor as apply left it was
// changed by someone else since: it is left as it is and reported, unless
// forced. Every change is reported with its result.
#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "formats/backup_format.h"
#include "cli/exact_registry.h"
#include "platform/probe.h"
#include "engine/run/recording.h"

namespace qlcli {

struct UndoTarget {
    IExactRegistry& exact;
    const ql::Platform& plain;      // reads
    const ql::Platform& recording;  // service changes, reported
    IProbe& probe;
    Report& report;
    std::function<long()> lastError;
    bool force = false;
    // The entries undo made a changing call for; the others were as
    // recorded already, or left.
    std::set<const BackupEntry*> callsMade;
    // The ids whose tweaks touch an entry's place, for the report's lines.
    std::function<std::vector<int>(const BackupEntry&)> idsOf;
};

// The number of places left because they changed since the backup.
int RunUndo(const Backup& backup, UndoTarget& target);

// One place of the backup read again after undo: whether it is as the
// backup recorded it, and if not, how it is now against the record.
struct PlaceCheck {
    const BackupEntry* entry = nullptr;
    bool back = false;
    std::string why;  // "value ... is REG_DWORD ..., recorded ..."; empty when back
};

// Reads every place of the backup afresh, through target.plain.
std::vector<PlaceCheck> ReadBack(const Backup& backup, UndoTarget& target);

// A value as the wide calls store it, as a person reads it.
std::string ExactValueText(const PlaceState& s);

}  // namespace qlcli
