// Which ids a command acts on: "all", "recommended" and @FILE beside the
// numbers, and an id file refused with its line before anything is done.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "cli/arguments.h"
#include "cli/selection.h"
#include "cli/status.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"
#include "tests/support/catalog_runs.h"
#include "engine/catalog_layout.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

std::string TempFile(const std::string& tag, const std::string& bytes) {
    static int n = 0;
    const std::string name =
        testing::TempDir() + "ql_ids_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "_" + tag;
    std::ofstream(name, std::ios::binary) << bytes;
    return name;
}

// The ids whose plan section heads appear, in order: "N label" lines.
std::vector<TweakId> PlannedIds(const std::string& plan) {
    std::vector<TweakId> ids;
    std::size_t at = 0;
    while (at < plan.size()) {
        const std::size_t end = plan.find('\n', at);
        const std::string line = plan.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty() && line[0] >= '0' && line[0] <= '9') ids.push_back(std::stoi(line));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return ids;
}

TEST(Selection, TheDialogsPresetAndTheWholeCatalog) {
    // The items the dialog ticks when it opens, as its apply button takes them:
    // on Windows 10 and 11 with the policies of those systems. The program's
    // own as written (the tweaks up to 42); a row added to the tree since
    // joins them where the layout ticks it.
    constexpr TweakId kLastWrittenHere = 42;
    std::vector<TweakId> preset = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19, 21, 28, 29, 30, 31, 33, 34, 35, 36, 39, 40, 41};
    for (TweakId id = kLastWrittenHere + 1; id <= ql::kLastTweak; ++id) {
        const TreeItemRow* row = FindTreeItem(id);
        if (row && row->initiallyOn && row->kind == TreeItemKind::Check) preset.push_back(id);
    }
    EXPECT_EQ(preset, qlcli::RecommendedIds());
    for (TweakId id : qlcli::RecommendedIds()) {
        const TreeItemRow* row = FindTreeItem(id);
        ASSERT_NE(nullptr, row) << id;
        EXPECT_TRUE(row->initiallyOn) << id;
        EXPECT_EQ(TreeItemKind::Check, row->kind) << id;
    }
    struct Case {
        std::vector<std::string> args;
        std::vector<TweakId> ids;
    };
    const Case cases[] = {
        {{"apply", "all"}, qlcli::CatalogIds()},
        {{"check", "ALL"}, qlcli::CatalogIds()},
        {{"plan", "Recommended"}, qlcli::RecommendedIds()},
        {{"apply", "22", "recommended", "0"}, [] {
             std::vector<TweakId> v{22};
             for (TweakId id : qlcli::RecommendedIds()) v.push_back(id);
             v.push_back(0);
             return v;
         }()},
        {{"restore", "--", "all"}, qlcli::CatalogIds()},
    };
    for (const Case& c : cases) {
        qlcli::Arguments a;
        std::string error;
        ASSERT_TRUE(qlcli::ParseArguments(c.args, &a, &error)) << c.args[1] << ": " << error;
        EXPECT_EQ(c.ids, a.ids) << c.args[1];
        EXPECT_TRUE(a.idFiles.empty());
    }
    // The numbers 17, 18 and 20 are in no selection.
    for (TweakId id : qlcli::CatalogIds()) EXPECT_TRUE(id != 17 && id != 18 && id != 20) << id;
}

TEST(Selection, AnIdFileGoesInWhereItIsNamed) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string file = TempFile("good", "\xEF\xBB\xBF# fleet baseline\r\n\r\n 6\r\n\t1  # media player\r\n"
                                              "#22\r\n10\r\n   \r\n# end");
    const Result r = f.Run({"plan", "4", "@" + file, "26"});
    EXPECT_EQ(3, r.code) << r.out << r.err;
    EXPECT_EQ(std::vector<TweakId>({4, 6, 1, 10, 26}), PlannedIds(r.out)) << r.out;
    // The same as the ids typed.
    EXPECT_EQ(f.Run({"check", "4", "6", "1", "10", "26"}).out, f.Run({"check", "4", "@" + file, "26"}).out);
    // A file with no line feed at the end and one without ids.
    const std::string single = TempFile("single", "7");
    EXPECT_EQ(std::vector<TweakId>({7}), PlannedIds(f.Run({"plan", "@" + single}).out));
    const std::string empty = TempFile("empty", "# nothing yet\n\n");
    const Result none = f.Run({"apply", "@" + empty});
    EXPECT_EQ(2, none.code);
    EXPECT_EQ("quietlynx-cli: apply needs at least one id; the id files hold none\n", none.err);
    // status takes an empty list as every tweak, as without ids.
    EXPECT_EQ(0, f.Run({"status", "@" + empty}).code);
    std::remove(file.c_str());
    std::remove(single.c_str());
    std::remove(empty.c_str());
}

TEST(Selection, ABadIdFileIsRefusedWithItsLineAndNothingIsDone) {
    struct Case {
        const char* bytes;
        std::string error;  // after "FILE: "
    };
    const std::string range = qltest::IdRange();
    const Case cases[] = {
        {"1\nx\n", "line 2: bad id \"x\" " + range + "; nothing was done"},
        {"1\n\n# c\n17\n", "line 4: bad id \"17\": no tweak has that number " + qltest::CatalogHolds() +
                               "; nothing was done"},
        {"1 2\n", "line 1: bad id \"1 2\" " + range + "; nothing was done"},
        {"4,6\n", "line 1: bad id \"4,6\" " + range + "; nothing was done"},
        {"all\n", "line 1: bad id \"all\" " + range + "; nothing was done"},
        {"-1\r\n", "line 1: bad id \"-1\" " + range + "; nothing was done"},
        {"6\n99\n", "line 2: bad id \"99\" " + range + "; nothing was done"},
        {"6\n\x1b[2J\n", "line 2: bad id \"\\x1b[2J\" " + range + "; nothing was done"},
    };
    for (const Case& c : cases) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        const std::string before = f.State();
        const std::string file = TempFile("bad", c.bytes);
        f.mem.registry.ClearLog();
        const Result r = f.Run({"apply", "1", "@" + file});
        EXPECT_EQ(2, r.code) << c.bytes;
        EXPECT_EQ("", r.out) << c.bytes;
        EXPECT_EQ("quietlynx-cli: " + file + ": " + c.error + "\n", r.err) << c.bytes;
        EXPECT_EQ(before, f.State()) << c.bytes;
        EXPECT_EQ(std::vector<std::string>(), f.mem.registry.Log()) << c.bytes;
        std::remove(file.c_str());
    }
    // A NUL inside a line is no id either.
    CliFixture f;
    const std::string nul = TempFile("nul", std::string("1\n2\0\n", 5));
    const Result r = f.Run({"check", "@" + nul});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find(": line 2: bad id")) << r.err;
    std::remove(nul.c_str());
    // A file that is not there, or too large.
    const Result missing = f.Run({"check", "@" + nul + ".none"});
    EXPECT_EQ(2, missing.code);
    EXPECT_EQ("quietlynx-cli: id file " + nul + ".none does not exist\n", missing.err);
    const std::string large = TempFile("large", std::string(qlcli::kMaxIdFileBytes + 1, '\n'));
    const Result big = f.Run({"check", "@" + large});
    EXPECT_EQ(2, big.code);
    EXPECT_NE(std::string::npos, big.err.find("is larger than 64 KiB; nothing was done")) << big.err;
    std::remove(large.c_str());
}

}  // namespace
