// Fuzzes the reader of @FILE, the id lists of scripts and fleets: any text
// is read without a crash, a leak or undefined behaviour, and either
// refused with "line N: ..." on one line naming a line the text has, or
// read into ids the catalog holds, no more than the text has lines. The
// ids read, written one per line (with the line ends, comments and blanks
// the reader allows), read back to the same list.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/selection.h"
#include "engine/catalog.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "id_file_fuzz";

std::size_t LinesOf(const std::string& text) {
    std::size_t n = 1;
    for (char c : text) n += c == '\n';
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlcli;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<TweakId> ids{-1};
    std::string error;
    if (!ParseIdFile(text, &ids, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        std::size_t line = 0, i = 5;
        if (error.compare(0, 5, "line ") != 0) qlfuzz::Fail(kTarget, "a refusal names no line", error);
        for (; i < error.size() && error[i] >= '0' && error[i] <= '9' && line <= LinesOf(text); ++i) {
            line = line * 10 + static_cast<std::size_t>(error[i] - '0');
        }
        if (line == 0 || line > LinesOf(text) || error.compare(i, 2, ": ") != 0) {
            qlfuzz::Fail(kTarget, "a refusal names a line the text does not have", error);
        }
        if (ids.size() != 1 || ids[0] != -1) qlfuzz::Fail(kTarget, "a refused list changed the ids", error);
        return 0;
    }
    if (ids.size() > LinesOf(text)) qlfuzz::Fail(kTarget, "more ids than lines", std::to_string(ids.size()));
    for (TweakId id : ids) {
        if (!ql::FindCatalogEntry(id)) qlfuzz::Fail(kTarget, "an id the catalog does not hold", std::to_string(id));
    }
    const char* const ends[] = {"\n", "\r\n", "  # a comment\r\n", "\t\n\n"};
    for (std::size_t form = 0; form < sizeof ends / sizeof ends[0]; ++form) {
        std::string written = form == 1 ? "\xEF\xBB\xBF# ids\r\n" : "";
        for (TweakId id : ids) written += (form == 3 ? " " : "") + std::to_string(id) + ends[form];
        std::vector<TweakId> back;
        if (!ParseIdFile(written, &back, &error)) qlfuzz::Fail(kTarget, "what was written does not read back", error);
        if (back != ids) qlfuzz::Fail(kTarget, "the ids differ after writing and reading", written);
    }
    return 0;
}
