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
#include <unordered_map>
#include <vector>

#include "cli/formats/backup_format.h"
#include "platform/companion_names.h"
#include "cli/run/effect.h"
#include "cli/run/report.h"
#include "base/change_record.h"

namespace qlcli {

struct UndoTarget {
    ql::IRegistry& exact;  // the exact reads and writes
    const ql::Platform& plain;  // reads, and the service changes
    IProbe& probe;
    Report& report;
    std::function<long()> lastError;
    bool force = false;
    // The entries undo made a changing call for; the others were as
    // recorded already, or left.
    std::set<const BackupEntry*> callsMade;
    // The ids whose tweaks touch an entry's place, for the report's lines.
    std::function<std::vector<int>(const BackupEntry&)> idsOf;
    // Before each changing call; false leaves the call out, and undo makes
    // no change.
    std::function<bool()> beforeChange;
};

// The number of places left because they changed since the backup.
int RunUndo(const Backup& backup, UndoTarget& target);

// The backup of what undoing backup is about to change: each of its places
// as it is now, and as undo leaves it (what backup recorded before), so that
// undoing the undo puts back the state before it. False, with *why, when a
// place cannot be read.
bool BackupOfUndo(const Backup& backup, ql::IRegistry& exact, IProbe& probe, const std::function<long()>& lastError,
                  Backup* out, std::string* why);

// One place of the backup read again after undo: whether it is as the
// backup recorded it, and if not, how it is now against the record.
struct PlaceCheck {
    const BackupEntry* entry = nullptr;
    bool back = false;
    std::string why;  // "value ... is REG_DWORD ..., recorded ..."; empty when back
};

// Reads every place of the backup afresh, through target.plain.
std::vector<PlaceCheck> ReadBack(const Backup& backup, UndoTarget& target);

// A backup entry's place as an error names it: "value KEY [NAME]", "key
// KEY", "service NAME".
std::string EntryPlace(const BackupEntry& e);

// The places a dry run of apply for the backup's ids touches: only these
// may a backup put back. Each with the positions in the id list whose
// tweak touches it.
class Touched {
public:
    explicit Touched(const ql::ChangeRecord& record);
    bool Has(const BackupEntry& e) const { return !TagsOf(e).empty(); }
    // The positions whose tweak touches the entry's place; for a value, its
    // key's deletion too (its values go with it).
    std::set<int> TagsOf(const BackupEntry& e) const;
    bool StartsProgram(int tag) const { return m_programTags.count(tag) != 0; }

private:
    using Places = std::unordered_map<std::string, std::set<int>>;
    static void Add(Places& places, const std::string& subject, int tag) { places[subject].insert(tag); }

    Places m_places;
    Places m_deletedKeys;
    std::set<int> m_programTags;
};

// A file before version 4 names each root without the view apply reached it
// in; such an entry means the place as apply reaches it today: the view
// today's run touches it in (the 64-bit one first, where it touches both).
void ReadWithTodaysViews(Backup& backup, const Touched& touched);

// The engine's answer now against the one the backup recorded.
std::string EffectChange(EffectState now, const std::string& before);

// What one id of the backup came to after undo.
struct UndoIdResult {
    enum class Kind { Changed, Already, NotApplicable, NotReached };
    TweakId id = 0;
    Kind kind = Kind::NotReached;
    std::string after;  // the tweak's state now, as EffectWord names it
    std::string why;    // for NotApplicable and NotReached
    std::string line;   // the report line, with its line end
};

// After undo, every place of the backup is read again, and each id (once,
// in the order first given) says whether what its tweak touched is back as
// recorded. What a program step did cannot be put back: an id whose
// program took effect is not back.
std::vector<UndoIdResult> VerifyUndo(const Backup& backup, const Touched& touched, UndoTarget& target);

}  // namespace qlcli
