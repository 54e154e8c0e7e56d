// Command-line mode: the text after the program's name, read as a sequence of
// unsigned decimal tweak numbers.
#pragma once
#include <cstdint>
#include <functional>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"

namespace ql {

constexpr std::uint32_t kNoNumber = 4294967295u;
extern const char kMistypedArguments[];

// The part of a full command line (as GetCommandLineA gives it) after the
// program's name, quoted or not, with the characters 1..0x20 that follow the
// name skipped. Trailing white space stays.
const char* SkipProgramName(const char* fullCommandLine);

// Reads unsigned decimal numbers the way a text stream does: white space is
// skipped, digits are read up to the first non-digit. A read fails when no
// digit comes first, at the end of the text, or when the number does not fit
// in 32 bits; a failed read leaves the number unchanged. Signs are not
// accepted.
class NumberReader {
public:
    NumberReader(const char* text, const char* end) : m_p(text), m_end(end) {}
    bool Read(std::uint32_t& number);
    bool AtEnd() const { return m_eof; }

private:
    const char* m_p;
    const char* m_end;
    bool m_eof = false;
};

// Hands every accepted number to apply, in order; on a misread shows the
// message and stops. Returns the number of tweaks handed on.
int RunCommandLineMode(const char* commandLine, const std::function<void(TweakId)>& apply);
// The same with engine.ApplyTweak for each accepted number.
int RunCommandLineMode(const char* commandLine, CTweakEngine& engine);

}  // namespace ql
