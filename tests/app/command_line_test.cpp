// The command line: what remains after the program's name, which numbers are
// applied in which order, and when the mistyped-arguments message shows.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"

using namespace ql;

namespace {

const char kMessage[] = "You mistyped some of the commandline aguments!";

TEST(SkipProgramName, Table) {
    const struct {
        const char* full;
        const char* rest;
    } rows[] = {
        {"\"C:\\Program Files\\Quietlynx\\quietlynx.exe\" 1 2", "1 2"},
        {"\"C:\\Program Files\\q.exe\"1 2", "1 2"},
        {"quietlynx.exe 7", "7"},
        {"C:\\Tools\\quietlynx.exe 1 2 3", "1 2 3"},
        {"q.exe\t\t3", "3"},
        {"q.exe \x01\x02\x1f\x20\t 4", "4"},
        {"q.exe 1 2  \t", "1 2  \t"},
        {"q.exe    ", ""},
        {"\"q x.exe\"  \t ", ""},
        {"q.exe", ""},
        {"\"q.exe\"", ""},
        {"", ""},
        {"\"unterminated 1 2", ""},
        {"q\xA0x.exe 5", "5"},
        {"q.exe \xA0 5", "\xA0 5"},
        {"q.exe \x80" "1", "\x80" "1"},
        {"q.exe\x7f" " 6", "6"},
        {"q.exe  1\t\x01", "1\t\x01"},
    };
    for (const auto& r : rows) EXPECT_STREQ(r.rest, SkipProgramName(r.full)) << '[' << r.full << ']';
    EXPECT_STREQ("", SkipProgramName(nullptr));
}

struct Outcome {
    std::vector<TweakId> applied;
    bool message;
};

// Runs the reader with a recording callback; checks the message box itself.
Outcome RunLine(const std::string& text) {
    MemoryPrompts prompts;
    ScopedPlatform scope(Platform{nullptr, nullptr, nullptr, &prompts});
    Outcome out{{}, false};
    const int count = RunCommandLineMode(text.c_str(), [&out](TweakId id) { out.applied.push_back(id); });
    EXPECT_EQ(static_cast<int>(out.applied.size()), count);
    EXPECT_LE(prompts.shown.size(), 1u);
    if (!prompts.shown.empty()) {
        out.message = true;
        EXPECT_STREQ(kMessage, prompts.shown[0].text.c_str());
        EXPECT_EQ(AppTitle(), prompts.shown[0].caption);
        EXPECT_EQ(0u, prompts.shown[0].type);  // OK button only, no icon
        EXPECT_EQ(0u, prompts.shown[0].owner);
    }
    return out;
}

// The numbers the command line takes: every one up to the last tweak but
// "Keine Aktion" (13) and the one without a tree item (25), free numbers
// included.
// The numbers of Windows XP's tweaks; the policies of Windows 10 and 11 after
// them are the companion's only.
constexpr unsigned long long kLastXpNumber = 27;
bool Accepted(unsigned long long n) { return n <= kLastXpNumber && n != 13 && n != 25; }

// Every number from 0 to one past the last tweak, and those it applies.
std::string UpToPastTheLast() {
    std::string text;
    for (TweakId id = 0; id <= kLastTweak + 1; ++id) text += (id ? " " : "") + std::to_string(id);
    return text;
}
std::vector<TweakId> AcceptedUpToPastTheLast() {
    std::vector<TweakId> ids;
    for (TweakId id = 0; id <= kLastTweak + 1; ++id) {
        if (Accepted(static_cast<unsigned long long>(id))) ids.push_back(id);
    }
    return ids;
}

TEST(RunCommandLineMode, Table) {
    const std::string saved = AppTitle();
    SetAppTitle("quietlynx");
    const struct {
        std::string text;
        std::vector<TweakId> applied;
        bool message;
    } rows[] = {
        {"1 2 3", {1, 2, 3}, false},
        {"7", {7}, false},
        {"1 2 ", {1, 2}, true},
        {"13", {}, false},
        {"25", {}, false},
        {"99", {}, false},
        {"13 25 " + std::to_string(kLastTweak + 1) + " 99 4294967294", {}, false},
        // The policies of Windows 10 and 11 are not the command line's.
        {"28 33 40 42", {}, false},
        {"4 28 5", {4, 5}, false},
        {UpToPastTheLast(), AcceptedUpToPastTheLast(), false},
        {"0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27",
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 26, 27},
         false},
        {"4 x 5", {4}, true},
        {"3,4", {3}, true},
        {"4294967295", {}, true},
        {"1 4294967295 2", {1}, true},
        {"4294967296", {}, true},
        {"1 99999999999999999999 2", {1}, true},
        {"18446744073709551617", {}, true},
        {"00000000000000000000000000000012", {12}, false},
        {"+5", {}, true},
        {"-5", {}, true},
        {"5 +6", {5}, true},
        {"5 -6", {5}, true},
        {"-0", {}, true},
        {"+", {}, true},
        {"1\t2\t3", {1, 2, 3}, false},
        {"\t\t8", {8}, false},
        {"   8", {8}, false},
        {"1\n2\r\n3", {1, 2, 3}, false},
        {"1\r\n", {1}, true},
        {"\v1\f2", {1, 2}, false},
        {"1\x01", {1}, true},
        {"2 2 2", {2, 2, 2}, false},
        {"27 0 26 14 24 12", {27, 0, 26, 14, 24, 12}, false},
        {"12abc", {12}, true},
        {"x", {}, true},
        {"1 2 x", {1, 2}, true},
        {"", {}, true},
        {" ", {}, true},
        {"007", {7}, false},
        {"1 \xA0 2", {1}, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string("[") + r.text + "]");
        const Outcome got = RunLine(r.text);
        EXPECT_EQ(r.applied, got.applied);
        EXPECT_EQ(r.message, got.message);
    }
    SetAppTitle(saved);
}

// The engine overload: each number is applied, wait included, before the
// next is read.
TEST(RunCommandLineMode, AppliesThroughTheEngineInOrder) {
    MemoryPlatform p;
    p.registry.CreatePath(kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences");
    p.registry.CreatePath(kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting");
    p.registry.PutString(kLocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "SystemRoot",
                         "C:\\WINDOWS");
    p.system.accounts = {"SUPPORT_388945a0"};
    p.registry.ClearLog();
    CTweakEngine engine;
    EXPECT_EQ(6, RunCommandLineMode("3 1 2 15 16 3 x 4", engine));
    const std::vector<std::string> log = {
        "set HKCU\\Software\\Microsoft\\MediaPlayer\\Preferences [UpgradeCodecPrompt]",
        "set HKCU\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition]",
        "set HKCU\\Software\\Microsoft\\MediaPlayer\\Preferences [SendUserGUID]",
        "set HKCU\\Software\\Microsoft\\MediaPlayer\\Preferences [UpgradeCodecPrompt]",
    };
    EXPECT_EQ(log, p.registry.Log());
    const std::vector<std::string> events = {"start C:\\WINDOWS\\system32\\RunDll32.exe", "sleep 10000",
                                               "start C:\\WINDOWS\\system32\\net.exe"};
    EXPECT_EQ(events, p.system.events);
    ASSERT_EQ(1u, p.prompts.shown.size());
    EXPECT_EQ(kMessage, p.prompts.shown[0].text);
}

// --- Generated lines against a reference model ------------------------------

// The reader as the text stream does it, written apart from the program's:
// white space is skipped, a number is a run of decimal digits that must fit
// in 32 bits, and the largest 32-bit value doubles as "nothing read".
Outcome Model(const std::string& line) {
    Outcome out{{}, false};
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t pos = 0;
    for (;;) {
        while (pos < line.size() && space(line[pos])) ++pos;
        if (pos == line.size() || !digit(line[pos])) {
            out.message = true;
            return out;
        }
        const std::size_t start = pos;
        while (pos < line.size() && digit(line[pos])) ++pos;
        std::string digits = line.substr(start, pos - start);
        digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
        const bool fits = digits.size() < 10 || (digits.size() == 10 && digits <= "4294967295");
        if (!fits || digits == "4294967295") {
            out.message = true;
            return out;
        }
        const unsigned long long n = std::stoull(digits);
        if (Accepted(n)) out.applied.push_back(static_cast<TweakId>(n));
        if (pos == line.size()) return out;
    }
}

std::string RandomLine(std::mt19937& rng) {
    static const std::string pieces[] = {" ",  " ",  " ",  "  ", "\t", "\n", "\r\n", "\v", "\f", "+", "-", ",",
                                         "x",  "A",  "\x01", "\xA0", "\x80", "0", "00", "13", "25",
                                         std::to_string(kLastTweak), std::to_string(kLastTweak + 1), "99",
                                         "4294967295", "4294967296", "4294967294"};
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> piece(0, sizeof pieces / sizeof pieces[0] - 1);
    std::uniform_int_distribution<int> small(0, 30);
    std::uniform_int_distribution<int> longRun(8, 30);
    std::uniform_int_distribution<int> digitDist(0, 9);
    std::string line;
    for (int i = count(rng); i > 0; --i) {
        const int k = kind(rng);
        if (k < 4) {
            line += std::to_string(small(rng));
        } else if (k < 5) {
            for (int d = longRun(rng); d > 0; --d) line += static_cast<char>('0' + digitDist(rng));
        } else {
            line += pieces[piece(rng)];
        }
    }
    return line;
}

TEST(RunCommandLineMode, AgreesWithTheReferenceModelOnGeneratedLines) {
    std::mt19937 rng(20240601u);
    int messages = 0;
    int applied = 0;
    for (int i = 0; i < 20000; ++i) {
        const std::string line = RandomLine(rng);
        const Outcome want = Model(line);
        const Outcome got = RunLine(line);
        ASSERT_EQ(want.applied, got.applied) << '[' << line << ']';
        ASSERT_EQ(want.message, got.message) << '[' << line << ']';
        messages += want.message;
        applied += !want.applied.empty();
    }
    // The lines cover both outcomes many times over.
    EXPECT_GT(messages, 2000);
    EXPECT_GT(20000 - messages, 2000);
    EXPECT_GT(applied, 2000);
}

}  // namespace
