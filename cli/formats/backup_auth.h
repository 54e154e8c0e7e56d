// The backup's authentication line. Undo runs as administrator on a file
// that may sit in a folder anyone can write, so it acts only on a file that
// carries a keyed checksum (HMAC-SHA-256) made with this computer's backup
// key, which only administrators and SYSTEM can read. A file that someone
// else wrote, or changed after apply wrote it, does not carry one that
// matches.
#pragma once
#include <string>

namespace qlcli {

extern const char kMacWord[];  // "mac"
// Why a file without the line is refused.
extern const char kNoMacLine[];
// The line's length with its CR LF, for the size check before writing.
constexpr std::size_t kMacLineBytes = 3 + 1 + 11 + 1 + 64 + 2;

// The whole file: text (which ends with a line end) and the line
// "mac hmac-sha256 HEX" after it.
std::string SignBackup(const std::string& text, const std::string& key);

// Checks the last line of a file against key. On success *body is the file
// without that line, for the parser. Otherwise false, with *why saying what
// is wrong in one line.
bool CheckBackupMac(const std::string& file, const std::string& key, std::string* body, std::string* why);

// Whether the file ends with an authentication line at all (so that undo
// can say "not signed" before it needs the key).
bool HasMacLine(const std::string& file);

}  // namespace qlcli
