// How the companion spells registry roots, value types, bytes, results and
// service start types in its reports, plans and backup files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/names.h"
#include "base/registry_types.h"
#include "base/text_forms.h"

namespace qlcli {

using Bytes = std::vector<std::uint8_t>;

// "HKEY_CURRENT_USER" and so on, for a root in any view; "" for anything
// that is not a root.
const char* RootName(ql::RegKey root);
// The root for a long name; false when there is none.
bool RootFromName(const std::string& name, ql::RegKey* root);
// The path as the 64-bit view spells it (the way the 64-bit registry editor
// and the policy client name the key): below a root marked with the 32-bit
// view, a redirected key's Wow6432Node path; otherwise path itself.
std::string ShownPath(ql::RegKey root, const std::string& path);
// "HKEY_CURRENT_USER\path" (path may be empty), path as ShownPath spells it.
std::string KeyText(ql::RegKey root, const std::string& path);

// "REG_SZ", "REG_BINARY", "REG_DWORD", ... or "type 11" for unnamed ones.
std::string TypeName(std::uint32_t type);

// Lower-case hex without separators: "00ff10".
std::string Hex(const Bytes& data);
// Parses Hex's output (either case); false on odd length or a non-hex digit.
bool ParseHex(const std::string& text, Bytes* out);

// A value as a person reads it (UTF-8): REG_DWORD of 4 bytes as "REG_DWORD
// 0x00000001 (1)", a REG_SZ that is one terminated text as REG_SZ "text"
// (decoded, its control characters escaped), everything else as the type and
// its bytes in hex. Long data is shortened when maxBytes > 0.
std::string ValueText(std::uint32_t type, const Bytes& data, std::size_t maxBytes = 0);

// The data of a REG_SZ value as one text: the bytes up to a single final
// zero, without other zeros. False when the bytes are not such a text.
bool CleanText(const Bytes& data, std::string* text);

// Little-endian 32-bit number of a 4-byte value.
std::uint32_t Dword(const Bytes& data);
Bytes DwordBytes(std::uint32_t value);

// "3 (on demand)", "4 (disabled)", "5 (unreadable)".
std::string StartTypeText(std::uint32_t startType);

// A platform result: "0 (ok)", "5 (access denied)", "1062 (service not running)".
std::string ResultText(long code);

// Windows-1252 (the program's own texts) to UTF-8, and back; false for a
// text that is not UTF-8 or holds a character Windows-1252 has not.
using ql::Cp1252FromUtf8;
using ql::Utf8From1252;

// Names compare as the registry does (ASCII letters without case).
using ql::LowerAscii;
using ql::SameName;

}  // namespace qlcli
