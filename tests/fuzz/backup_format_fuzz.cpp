// Fuzzes the backup reader: any input is read without a crash, a leak or
// undefined behaviour, in time linear in its size, and either refused with
// one line or read. The input is also tried with its end line made to fit
// (as whoever can write the file can), so that the fuzzer reaches the
// entries behind the checksum. Whatever is read must survive writing and
// reading again unchanged, and write to the same text a second time; each
// value state read shows as one line in undo's report. Any disagreement
// aborts, so libFuzzer keeps the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/formats/backup_format.h"
#include "cli/formats/text.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "backup_format_fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The input with its end line replaced by one whose count and checksum fit.
std::string WithFittingEnd(const std::string& text) {
    std::vector<std::string> lines = qlcli::SplitLines(text);
    if (!lines.empty() && lines.back().compare(0, 4, "end ") == 0) lines.pop_back();
    std::uint32_t crc = 0;
    std::size_t entries = 0;
    bool pastIds = false;
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        crc = qlcli::Crc32(lines[i] + "\n", crc);
        out += lines[i] + "\r\n";
        if (i == 0 || (!lines[i].empty() && lines[i][0] == '#')) continue;
        if (pastIds && lines[i].compare(0, 8, "effects ") != 0) ++entries;
        if (lines[i].compare(0, 4, "ids ") == 0) pastIds = true;
    }
    char end[40];
    std::snprintf(end, sizeof end, "end %zu %08lx\r\n", entries, static_cast<unsigned long>(crc));
    return out + end;
}

void Check(const std::string& text) {
    qlcli::Backup first;
    std::string error;
    if (qlcli::ParseBackup(text, &first, &error) != qlcli::ParseError::None) {
        if (error.empty() || error.find('\n') != std::string::npos) Fail("a refusal is not one line", error);
        return;
    }
    for (const qlcli::BackupEntry& e : first.entries) {
        for (const qlcli::PlaceState* s : {&e.before, &e.after}) {
            const std::string shown = qlcli::StateText(*s);
            for (char c : shown) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fail("a value shows with a control character", shown);
            }
        }
    }
    const std::string written = qlcli::WriteBackup(first);
    qlcli::Backup second;
    if (qlcli::ParseBackup(written, &second, &error) != qlcli::ParseError::None) {
        Fail("what was written does not read back", error + "\n" + written);
    }
    if (!(first == second)) Fail("a field changed on the way", written);
    if (qlcli::WriteBackup(second) != written) Fail("writing again gives another text", written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Check(text);
    Check(WithFittingEnd(text));
    return 0;
}
