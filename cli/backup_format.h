// The backup file that "apply --backup" writes and "undo" reads: a plain
// text file, one entry per line (see cli/BACKUP_FORMAT.md). Parsing checks
// the whole file before anything uses it.
#pragma once
#include <string>
#include <vector>

#include "cli/reg_text.h"
#include "engine/tweak_engine.h"

namespace qlcli {

extern const char kBackupMagic[];   // "quietlynx-backup"
constexpr int kBackupVersion = 1;

enum class EntryKind { Key, Value, Service };
enum class Running { No, Yes, Unknown };

struct BackupEntry {
    EntryKind kind = EntryKind::Value;
    ql::RegKey root = 0;      // Key, Value
    std::string path;         // Key: the key; Value: the key that holds it
    std::string name;         // Value: its name ("" is the default value); Service: key name
    bool present = false;     // the key, value or service existed
    std::uint32_t type = 0;   // Value
    Bytes data;               // Value
    std::uint32_t startType = 0;       // Service
    Running running = Running::Unknown;  // Service
};

struct Backup {
    std::vector<TweakId> ids;  // the ids given to apply, in order
    std::vector<BackupEntry> entries;
};

bool operator==(const BackupEntry& a, const BackupEntry& b);
inline bool operator!=(const BackupEntry& a, const BackupEntry& b) { return !(a == b); }

// Two entries name the same thing (key, value or service), whatever state
// they record.
bool SameSubject(const BackupEntry& a, const BackupEntry& b);

// The file's text, with CRLF line ends.
std::string WriteBackup(const Backup& backup);

enum class ParseError { None, Foreign, Version, Damaged };

// Reads a whole file. On failure *error is one line saying what is wrong
// ("not a quietlynx backup file", "line 7: bad hex data", ...).
ParseError ParseBackup(const std::string& text, Backup* out, std::string* error);

// CRC-32 (the common one of zip and PNG) over bytes.
std::uint32_t Crc32(const std::string& bytes, std::uint32_t crc = 0);

}  // namespace qlcli
