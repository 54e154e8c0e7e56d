// The text forms the registry holds and the seam converts between: UTF-8
// (how paths and names travel through the wide operations), UTF-16LE (how
// the wide calls store text data) and Windows-1252 (the narrow calls' code
// page on the systems the program is made for).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// Text types whose data the wide and narrow calls convert.
bool IsTextType(std::uint32_t type);
// UTF-8 <-> UTF-16LE bytes; false for bytes that are not UTF-8.
bool Utf16FromUtf8(const std::string& utf8, std::vector<std::uint8_t>* out);
std::string Utf8FromUtf16(const std::vector<std::uint8_t>& utf16);

// Windows-1252 to UTF-8, and back; false for a text that is not UTF-8 or
// holds a character Windows-1252 has not.
std::string Utf8From1252(const std::string& text);
bool Cp1252FromUtf8(const std::string& utf8, std::string* out);

}  // namespace ql
