// Fuzzes the command-line reader against a reference model written here from
// the stream rules it must follow: C-locale white space is skipped, digits are
// read up to the first non-digit, a read fails on no digit, at the end of the
// text and above 32 bits, and signs are no digits. RunCommandLineMode must
// apply exactly the model's sequence and show the message exactly when the
// model does; NumberReader must agree read by read up to the first failure.
// Any disagreement aborts, so libFuzzer keeps the input.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "engine/catalog.h"
#include "platform/memory/memory_system.h"
#include "platform/platform.h"

namespace {

std::vector<std::uint32_t> g_applied;

[[noreturn]] void Mismatch(const char* what, const std::string& text) {
    std::fprintf(stderr, "command_line_fuzz: %s for text \"", what);
    for (unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
            std::fputc(c, stderr);
        } else {
            std::fprintf(stderr, "\\x%02X", c);
        }
    }
    std::fprintf(stderr, "\"\n");
    std::abort();
}

// The accepted numbers as the command line documents them: every one up to
// 27, the last of Windows XP's tweaks (the policies of Windows 10 and 11 after
// it are the companion's), but "Keine Aktion" (13) and the one without a tree
// item (25).
constexpr std::uint32_t kLastXpNumber = 27;
bool ModelAccepts(std::uint32_t n) { return n <= kLastXpNumber && n != 13 && n != 25; }

struct ModelRead {
    bool ok = false;
    std::uint32_t value = 0;
    bool atEnd = false;
};

// One extraction of an unsigned number from text[pos...].
ModelRead ModelExtract(const std::string& text, std::size_t& pos) {
    ModelRead r;
    const std::size_t n = text.size();
    while (pos < n && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    if (pos == n) {
        r.atEnd = true;
        return r;
    }
    if (!std::isdigit(static_cast<unsigned char>(text[pos]))) return r;
    const std::size_t start = pos;
    while (pos < n && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
    r.atEnd = pos == n;
    // Fits in 32 bits: at most ten significant digits, and not above the
    // largest value when there are ten.
    std::string digits = text.substr(start, pos - start);
    const std::size_t firstNonZero = digits.find_first_not_of('0');
    digits = firstNonZero == std::string::npos ? "0" : digits.substr(firstNonZero);
    if (digits.size() > 10 || (digits.size() == 10 && digits > "4294967295")) return r;
    std::uint64_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    r.ok = true;
    r.value = static_cast<std::uint32_t>(v);
    return r;
}

struct ModelRun {
    std::vector<std::uint32_t> applied;
    bool message = false;
};

ModelRun ModelCommandLine(const std::string& text) {
    ModelRun run;
    std::size_t pos = 0;
    for (;;) {
        const ModelRead r = ModelExtract(text, pos);
        const std::uint32_t number = r.ok ? r.value : 0xFFFFFFFFu;
        if (number == 0xFFFFFFFFu) {
            run.message = true;
            break;
        }
        if (ModelAccepts(number)) run.applied.push_back(number);
        if (r.atEnd) break;
    }
    return run;
}

void CheckReader(const std::string& bytes) {
    ql::NumberReader reader(bytes.data(), bytes.data() + bytes.size());
    std::size_t pos = 0;
    // Every read moves forward by at least one character or fails, so the
    // text's length bounds the number of reads.
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        const ModelRead want = ModelExtract(bytes, pos);
        std::uint32_t number = 0xA5A5A5A5u;
        const bool ok = reader.Read(number);
        if (ok != want.ok) Mismatch("reader success differs from the model", bytes);
        if (ok && number != want.value) Mismatch("reader value differs from the model", bytes);
        if (!ok && number != 0xA5A5A5A5u) Mismatch("failed read changed the number", bytes);
        if (reader.AtEnd() != want.atEnd) Mismatch("reader end differs from the model", bytes);
        if (!ok || want.atEnd) return;
    }
    Mismatch("reader did not finish", bytes);
}

void CheckCommandLine(const std::string& text) {
    ql::MemoryPrompts prompts;
    ql::ScopedPlatform scope(ql::Platform{nullptr, nullptr, nullptr, &prompts});
    g_applied.clear();
    const int count = ql::RunCommandLineMode(
        text.c_str(), [](TweakId id) { g_applied.push_back(static_cast<std::uint32_t>(id)); });
    const ModelRun want = ModelCommandLine(text);
    if (g_applied != want.applied) Mismatch("applied sequence differs from the model", text);
    if (count != static_cast<int>(want.applied.size())) Mismatch("applied count is wrong", text);
    if (prompts.shown.size() != (want.message ? 1u : 0u)) {
        Mismatch("message decision differs from the model", text);
    }
    if (want.message && (prompts.shown[0].text != ql::kMistypedArguments ||
                         prompts.shown[0].type != ql::kMbOk)) {
        Mismatch("wrong message", text);
    }
}

void CheckSkipProgramName(const std::string& text) {
    const char* rest = ql::SkipProgramName(text.c_str());
    if (rest < text.c_str() || rest > text.c_str() + text.size()) {
        Mismatch("program name skip left the text", text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    CheckReader(bytes);
    // The program sees a NUL-terminated command line.
    const std::string text(bytes.c_str());
    CheckCommandLine(text);
    CheckSkipProgramName(text);
    return 0;
}
