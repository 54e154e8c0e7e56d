// The lines of an INF file (a security template is one) taken apart as
// SetupAPI takes them: sections, lines, an optional key and the fields.
// Works on the UTF-16 text, so that what it gives can be held against
// SetupAPI's own answers character by character.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qlcli {

// The limits of SetupAPI's reader: a longer section name fails the file, a
// longer field is cut (Wine's setupapi and XP's cut at 511 characters;
// Vista and later keep 4096, MAX_INF_STRING_LENGTH).
constexpr std::size_t kInfMaxSectionName = 255;
constexpr std::size_t kInfMaxField = 511;

struct InfLine {
    std::size_t number = 0;     // the text line it starts on, from 1
    std::size_t lastNumber = 0;  // the text line it ends on: more when continued
    bool hasKey = false;         // an unquoted = before the first unquoted ,
    std::u16string key;
    std::vector<std::u16string> fields;  // one at least
    bool continued = false;  // a backslash joined the next line (or the text's end)
    bool cut = false;        // a key or field longer than kInfMaxField, cut to it
    bool openQuote = false;  // a quote not closed before the line's end
    // Field 0 as SetupGetStringField gives it: the key, or for a line of one
    // field without a key that field; false when there is neither.
    bool FieldZero(std::u16string* out) const;
};

struct InfSection {
    std::u16string name;      // as first written: sections of one name are merged
    std::size_t number = 0;   // the text line of its first header
    std::vector<InfLine> lines;
};

struct InfHeader {
    std::size_t number = 0;
    std::u16string name;
    std::u16string after;  // what follows the ] on its line: the reader skips it
};

struct InfText {
    std::vector<InfSection> sections;
    std::vector<InfHeader> headers;  // every [section] line, in order
    bool stoppedAtEnd = false;       // a Ctrl+Z ended the text before its end
};

// Reads the text (without its byte order mark). False with the text line
// and the reason where SetupAPI refuses the file too: a line before the
// first section, a section header without ], a section name too long.
bool ReadInfText(const std::u16string& text, InfText* out, std::size_t* errorLine, std::string* error);

// The characters SetupAPI takes as blanks around a field: tab, vertical tab,
// form feed, CR, space and the Unicode spaces (Wine's list; Windows
// documents none).
bool InfBlank(char16_t c);

}  // namespace qlcli
