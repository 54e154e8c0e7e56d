// One description of a fresh XP: the facts the tests lay down, and the
// defaults file the run command lays into a Wine prefix, say the same, and
// that file leaves to the prefix what the Wine fixtures know it keeps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/fresh_xp.h"

using namespace qltest;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

TEST(FreshXp, DefaultsFileHoldsTheFacts) {
    const std::string text = ReadFile(std::string(QL_SOURCE_DIR) + "/scripts/xp-defaults.reg");
    ASSERT_EQ(text.compare(0, 8, "REGEDIT4"), 0) << "scripts/xp-defaults.reg unreadable";
    const std::vector<std::string> problems = CompareDefaultsFile(text, FreshXpRegistry(), [](const Fact& f) { return KeptByWinePrefix(f) != nullptr; });
    EXPECT_TRUE(problems.empty()) << Joined(problems);
}

// The comparison itself, on small files against a few facts: each
// disagreement it must find, and the forms it must accept.
TEST(FreshXp, DefaultsFileDisagreementsAreFound) {
    using namespace ql;
    const std::vector<Fact> facts = {
        KeyFact(kCurrentUser, "Software\\A"),
        DwordFact(kLocalMachine, "SOFTWARE\\B", "On", 1),
        TextFact(kClassesRoot, "C", "", "x\\y \"z\""),
        NoValueFact(kCurrentUser, "Software\\A", "Gone"),
        NoKeyFact(kCurrentUser, "Software\\A\\Never"),
    };
    const std::string head = "REGEDIT4\n\n";
    const std::string all =
        "[HKEY_CURRENT_USER\\software\\a]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\B]\n\"On\"=dword:00000001\n"
        "[HKEY_CLASSES_ROOT\\C]\n@=\"x\\\\y \\\"z\\\"\"\n";
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> found;  // a part of each problem, in order
        std::vector<std::string> kept;   // the keys of the facts the prefix keeps
    };
    const std::string leftAB =
        ";- [HKEY_CURRENT_USER\\Software\\A]\n;- [HKEY_LOCAL_MACHINE\\SOFTWARE\\B] \"On\"=dword:00000001\n";
    const std::string layC = "[HKEY_CLASSES_ROOT\\C]\n@=\"x\\\\y \\\"z\\\"\"\n";
    const Case cases[] = {
        {"everything laid down, any case", all, {}, {}},
        {"all but one left to the prefix", leftAB + layC, {}, {"Software\\A", "SOFTWARE\\B"}},
        {"left to a prefix that keeps nothing there", leftAB + layC,
         {"key HKCU\\Software\\A: left to the prefix", "value HKLM\\SOFTWARE\\B [On] 4:01000000: left to the prefix"},
         {}},
        {"laid down where the prefix keeps its own", all, {"HKCR\\C [] 1:785c7920227a2200: laid down, but the prefix keeps"}, {"C"}},
        {"a key missing",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n\"On\"=dword:00000001\n[HKEY_CLASSES_ROOT\\C]\n@=\"x\\\\y \\\"z\\\"\"\n",
         {"key HKCU\\Software\\A: neither"}, {}},
        {"a value missing", "[HKEY_CURRENT_USER\\Software\\A]\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n"
                            "[HKEY_CLASSES_ROOT\\C]\n@=\"x\\\\y \\\"z\\\"\"\n",
         {"value HKLM\\SOFTWARE\\B [On] 4:01000000: neither"}, {}},
        {"other data", all + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n\"On\"=dword:00000000\n",
         {"\"On\"=dword:00000000: a fresh XP has value HKLM\\SOFTWARE\\B [On]"}, {}},
        {"other data left to the prefix", all.substr(0, all.find("[HKEY_CLASSES_ROOT")) + ";- [HKEY_CLASSES_ROOT\\C] @=\"x\"\n",
         {"@=\"x\": a fresh XP has value HKCR\\C"}, {"C"}},
        {"a key XP does not have", all + "[HKEY_USERS\\D]\n", {"[HKEY_USERS\\D]: not a fact"}, {}},
        {"a value XP does not have", all + "[HKEY_CURRENT_USER\\Software\\A]\n\"Gone\"=dword:00000001\n",
         {"\"Gone\"=dword:00000001: a fresh XP has no such value", "\"Gone\"=dword:00000001: not a fact"}, {}},
        {"a key XP lacks", all + "[HKEY_CURRENT_USER\\Software\\A\\Never\\Below]\n",
         {"a fresh XP has no such key", "not a fact"}, {}},
        {"a line it cannot read", all + "[HKEY_SOMEWHERE\\E]\n\"x\"=hex:01\n",
         {"unknown root", "a value outside a key"}, {}},
        {"data of another type", all + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\B]\n\"On\"=hex:01,00,00,00\n",
         {"data neither a text nor a dword"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> problems = CompareDefaultsFile(head + c.body, facts, [&c](const Fact& f) {
            for (const std::string& k : c.kept) {
                if (k == f.key) return true;
            }
            return false;
        });
        ASSERT_EQ(problems.size(), c.found.size()) << Joined(problems);
        for (std::size_t i = 0; i < problems.size(); ++i) {
            EXPECT_NE(problems[i].find(c.found[i]), std::string::npos) << problems[i];
        }
    }
}

}  // namespace
