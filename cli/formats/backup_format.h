// The backup file that "apply --backup" writes and "undo" reads: a plain
// text file, one entry per line (see cli/BACKUP_FORMAT.md). Parsing checks
// the whole file before anything uses it, in time linear in its size.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"
#include "base/tweak_id.h"

namespace qlcli {

extern const char kBackupMagic[];   // "quietlynx-backup"
extern const char kUnknownEffect[];  // "unknown"
// The version written; versions 2 (without the effects line) and 3
// (without views) are read as well.
constexpr int kBackupVersion = 4;
constexpr int kOldestBackupVersion = 2;
// A larger file is refused before it is read.
constexpr std::size_t kMaxBackupBytes = 1024 * 1024;

enum class EntryKind { Key, Value, Service };
enum class Running { No, Yes, Unknown };

// Each entry's states are the place's state (cli/formats/place_state_text.h): a
// key absent or present, a value absent or with its type and its bytes as
// the wide registry calls store them, a service absent or its start type.
struct BackupEntry {
    EntryKind kind = EntryKind::Value;
    ql::RegKey root = 0;   // Key, Value: in the view the place was reached in
    std::string path;      // Key: the key; Value: the key that holds it
    std::string name;      // Value: its name ("" is the default value); Service: key name
    PlaceState before = PlaceState::Absent();  // as it was before apply
    PlaceState after = PlaceState::Absent();   // as apply leaves it
    Running running = Running::Unknown;  // Service, before apply
    std::size_t line = 0;  // where a parsed entry stood (not compared)
};

struct Backup {
    std::string computer;  // the computer's name
    std::string user;      // the user's SID, "S-1-5-..."
    std::string time;      // UTC, "2026-12-18T19:04:05Z"
    std::vector<TweakId> ids;  // the ids given to apply, in order
    // For each id, whether it was in effect before apply: "yes", "no",
    // "n/a", or "unknown" (a version 2 file does not say).
    std::vector<std::string> effects;
    std::vector<BackupEntry> entries;
    // The file's version (not compared): a file before version 4 names
    // roots without their view.
    int version = kBackupVersion;
};

bool operator==(const BackupEntry& a, const BackupEntry& b);
inline bool operator!=(const BackupEntry& a, const BackupEntry& b) { return !(a == b); }
bool operator==(const Backup& a, const Backup& b);

// Two entries name the same place (key, value or service), whatever state
// they record. The subject is that place as one text without letter case.
bool SameSubject(const BackupEntry& a, const BackupEntry& b);
std::string SubjectOf(EntryKind kind, ql::RegKey root, const std::string& path, const std::string& name);
std::string SubjectOf(const BackupEntry& e);

// The file's text, with CRLF line ends.
std::string WriteBackup(const Backup& backup);

enum class ParseError { None, Foreign, Version, Damaged, TooLarge };

// Reads a whole file. On failure *error is one line saying what is wrong
// ("not a quietlynx backup file", "line 7: bad hex data", ...).
ParseError ParseBackup(const std::string& text, Backup* out, std::string* error);

// CRC-32 (the common one of zip and PNG) over bytes.
std::uint32_t Crc32(const std::string& bytes, std::uint32_t crc = 0);

}  // namespace qlcli
