#include "app/command_line.h"

#include <cstring>

#include "engine/tweak_engine.h"
#include "platform/platform.h"

namespace ql {

const char kMistypedArguments[] = "You mistyped some of the commandline aguments!";

static bool IsBlankOrControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 0x20;
}

// The stream's notion of white space (the C locale's).
static bool IsStreamSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipProgramName(const char* p) {
    if (!p) return "";
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && !IsBlankOrControl(*p)) ++p;
    }
    while (IsBlankOrControl(*p)) ++p;
    return p;
}

bool NumberReader::Read(std::uint32_t& number) {
    while (m_p != m_end && IsStreamSpace(*m_p)) ++m_p;
    if (m_p == m_end) {
        m_eof = true;
        return false;
    }
    if (*m_p < '0' || *m_p > '9') return false;
    std::uint64_t value = 0;
    bool overflow = false;
    while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
        if (!overflow) {
            value = value * 10 + static_cast<unsigned>(*m_p - '0');
            if (value > 0xFFFFFFFFull) overflow = true;
        }
        ++m_p;
    }
    if (m_p == m_end) m_eof = true;
    if (overflow) return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

int RunCommandLineMode(const char* commandLine, const std::function<void(TweakId)>& apply) {
    if (!commandLine) commandLine = "";
    NumberReader reader(commandLine, commandLine + std::strlen(commandLine));
    int applied = 0;
    for (;;) {
        std::uint32_t number = kNoNumber;
        reader.Read(number);
        if (number == kNoNumber) {
            ShowMessage(kMistypedArguments, kMbOk);
            break;
        }
        if (IsAcceptedOnCommandLine(number)) {
            apply(static_cast<TweakId>(number));
            ++applied;
        }
        if (reader.AtEnd()) break;
    }
    return applied;
}

int RunCommandLineMode(const char* commandLine, CTweakEngine& engine) {
    // The engine's result is not looked at in this mode.
    return RunCommandLineMode(commandLine, [&engine](TweakId id) { engine.ApplyTweak(id); });
}

}  // namespace ql
