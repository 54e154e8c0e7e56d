// Every text the companion prints is UTF-8 inside the program. Text the
// system hands over through narrow calls (registry data, names) is in the
// system's ANSI code page and is decoded on the way in; the console layer
// encodes on the way out. Text from the system may hold any character, so a
// line that shows it escapes the control characters: a value cannot end a
// line early, start a forged one or send a terminal sequence.
#pragma once
#include <string>
#include <vector>

namespace qlcli {

// Decodes narrow text of the system's ANSI code page. The Windows entry
// installs the platform's own conversion; without one the text is taken as
// Windows-1252, the code page of the program's own texts and of the
// in-memory platform.
using Decoder = std::string (*)(const std::string& narrow);
void SetSystemDecoder(Decoder decoder);
std::string Utf8FromSystem(const std::string& narrow);

// Control characters as escapes: "\r", "\n", "\t", "\x1b", "\x7f", and the
// C1 range (U+0080..U+009F, some terminals act on them) as "\u009b". A
// byte that is not UTF-8 shows as "\xNN"; a UTF-16 surrogate without its
// partner (as the registry may hold one) as U+FFFD. Everything else stays.
std::string EscapeControls(const std::string& utf8);

// Decoded and escaped: system text ready for a line of output.
std::string SystemText(const std::string& narrow);

// As EscapeControls, but the line feeds that end the program's own lines
// stay. The console's last guard for text output.
std::string EscapeControlsKeepingLines(const std::string& utf8);

// The lines of a text, each without its line end (LF, or CR LF; a CR at the
// very end is dropped too).
std::vector<std::string> SplitLines(const std::string& text);

// A JSON string literal of UTF-8 text, quotes included: always valid
// UTF-8, a lone surrogate as "\ud800", a byte that is not UTF-8 as
// "\ufffd".
std::string JsonString(const std::string& utf8);

}  // namespace qlcli
