// What every reader's fuzz target asks of a refusal, and how it reports a
// disagreement: a message on stderr and abort, so that libFuzzer keeps the
// input.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qlfuzz {

[[noreturn]] inline void Fail(const char* target, const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s: %s\n", target, what, detail.c_str());
    std::abort();
}

// A reason the admin reads on one line: not empty, and no byte of it a
// control character that could end the line or move the cursor.
inline bool OneLine(const std::string& why) {
    if (why.empty()) return false;
    for (char c : why) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace qlfuzz
