// What admins expect of a Windows console tool, against the in-memory
// platform: results on standard output and errors on standard error, the
// documented exit codes, help and version, a check mode, quiet runs, no
// change without administrator rights, a lost output that is not reported
// as success, and text from the system that cannot forge a line. And the
// code's own: which folders may include what, and the file formats stand
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/arguments.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_reader.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

const char kW32TimeParameters[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(Text, ControlCharactersAreEscapedAndEverythingElseStays) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a\\r\\nb"},
        {"tab\there", "tab\\there"},
        {"\x1b[2J", "\\x1b[2J"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"\xC2\x9B" "31m", "\\u009b31m"},                 // the one-character CSI
        {"\xC3\x9C" "ber \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD", "\xC3\x9C" "ber \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"bad \xFF end", "bad \\xff end"},               // not UTF-8
        {"\xC0\x8A", "\\xc0\\x8a"},                       // an overlong line feed
        {"A\xED\xA0\x80" "B", "A\xEF\xBF\xBD" "B"},       // a lone surrogate: U+FFFD
        {"\xED\xBF\xBF", "\xEF\xBF\xBD"},                  // the last low surrogate
        {"cut \xE2\x82", "cut \\xe2\\x82"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, qlcli::EscapeControls(c.in)) << c.out;
    EXPECT_EQ("one\ntwo\\r\n", qlcli::EscapeControlsKeepingLines("one\ntwo\r\n"));
    // Narrow system text: Windows-1252 here, decoded, then escaped.
    EXPECT_EQ("\xC3\xA4\\r\\n\\x1b", qlcli::SystemText("\xE4\r\n\x1b"));
    // JSON strings: quotes, backslashes and every control, the C1 range too,
    // escaped; other letters as they are.
    EXPECT_EQ("\"q\\\" b\\\\ \\u000d\\u000a\\u001b[ \\u007f \\u009b \\u0080 \xC2\xA0\xC3\x9C\xE2\x82\xAC\"",
              qlcli::JsonString("q\" b\\ \r\n\x1b[ \x7f \xC2\x9B \xC2\x80 \xC2\xA0\xC3\x9C\xE2\x82\xAC"));
    // What is not a character stays out of the document: strict JSON.
    struct JsonCase {
        std::string in, out;
    };
    const JsonCase json[] = {
        {"A\xED\xA0\x80" "B", "\"A\\ud800B\""},      // a lone high surrogate
        {"\xED\xB0\x80", "\"\\udc00\""},             // a lone low surrogate
        {"bad \xFF", "\"bad \\ufffd\""},               // a byte that is not UTF-8
        {"\xC0\x8A", "\"\\ufffd\\ufffd\""},            // an overlong line feed
        {"cut \xE2\x82", "\"cut \\ufffd\\ufffd\""},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},  // a character beyond the first plane stays
    };
    for (const JsonCase& c : json) EXPECT_EQ(c.out, qlcli::JsonString(c.in)) << c.out;
}

// The file formats are portable and stand alone: what a file in formats/
// includes, and what those headers include in turn, is the formats' own
// headers, the C++ standard library and base/ (the registry's vocabulary, a
// tweak's number). Not the catalog (what they say of a tweak beyond its
// record is handed in), nothing of platform/ (a seam, a backend), no
// <windows.h>, not the run that fills the records, nor a command.

// The header an #include line names, with its brackets or quotes; "" for
// any other line.
std::string IncludedBy(const std::string& line) {
    std::size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return std::string();
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::string();
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '"' && line[i] != '<')) return std::string();
    const std::size_t end = line.find(line[i] == '"' ? '"' : '>', i + 1);
    return end == std::string::npos ? line.substr(i) : line.substr(i, end - i + 1);
}

// Why a formats file may not include the header; "" when it may.
std::string FormatsIncludeProblem(const std::string& header) {
    if (header.size() < 3) return "not an include that can be checked";
    const std::string name = header.substr(1, header.size() - 2);
    if (header[0] == '<') {
        // The standard library's headers have no extension; <windows.h>,
        // <unistd.h> and every other system header have one.
        return name.find('.') == std::string::npos ? std::string() : "a system header";
    }
    if (header.back() != '"') return "not an include that can be checked";
    if (name.compare(0, 12, "cli/formats/") == 0 || name.compare(0, 5, "base/") == 0) return std::string();
    return "outside the formats and the value types they may use";
}

TEST(Sources, TheIncludeRuleOfTheFormats) {
    struct Case {
        const char* line;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"#include \"cli/formats/text.h\"", "\"cli/formats/text.h\"", true},
        {"#include <string>", "<string>", true},
        {"  #  include   <cstdint>  // sizes", "<cstdint>", true},
        {"#include \"base/registry_types.h\"", "\"base/registry_types.h\"", true},
        {"#include \"base/tweak_id.h\"", "\"base/tweak_id.h\"", true},
        {"#include \"engine/catalog.h\"", "\"engine/catalog.h\"", false},
        {"#include \"engine/tweak_engine.h\"", "\"engine/tweak_engine.h\"", false},
        {"#include \"cli/run/catalog_texts.h\"", "\"cli/run/catalog_texts.h\"", false},
        {"#include \"platform/registry.h\"", "\"platform/registry.h\"", false},
        {"#include <windows.h>", "<windows.h>", false},
        {"#include <sys/stat.h>", "<sys/stat.h>", false},
        {"#include \"platform/platform.h\"", "\"platform/platform.h\"", false},
        {"#include \"platform/gpo_files.h\"", "\"platform/gpo_files.h\"", false},
        {"#include \"platform/win32/win32_platform.h\"", "\"platform/win32/win32_platform.h\"", false},
        {"#include \"platform/memory/memory_registry.h\"", "\"platform/memory/memory_registry.h\"", false},
        {"#include \"cli/run/report.h\"", "\"cli/run/report.h\"", false},
        {"#include \"cli/cli_main.h\"", "\"cli/cli_main.h\"", false},
        {"#include \"app/command_line.h\"", "\"app/command_line.h\"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.header, IncludedBy(c.line)) << c.line;
        EXPECT_EQ(c.allowed, FormatsIncludeProblem(IncludedBy(c.line)).empty()) << c.line;
    }
    for (const char* line : {"// #include <windows.h>", "int x = 1;", "#pragma once", "#define include"}) {
        EXPECT_EQ("", IncludedBy(line)) << line;
    }
}

TEST(Sources, FormatsIncludeNothingOfTheSystemOrTheRun) {
    namespace fs = std::filesystem;
    const fs::path root = QL_SOURCE_DIR;
    std::vector<std::string> todo;
    for (const fs::directory_entry& e : fs::directory_iterator(root / "cli/formats")) {
        const std::string ext = e.path().extension().string();
        if (ext == ".h" || ext == ".cpp") todo.push_back("cli/formats/" + e.path().filename().string());
    }
    ASSERT_GE(todo.size(), 10u) << "the formats' sources are not where the test looks: " << root;
    // Every file the formats' includes reach, each read once.
    std::set<std::string> seen(todo.begin(), todo.end());
    std::string problems;
    while (!todo.empty()) {
        const std::string file = todo.back();
        todo.pop_back();
        std::ifstream in(root / file);
        ASSERT_TRUE(in) << file;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string header = IncludedBy(line);
            if (header.empty()) continue;
            const std::string why = FormatsIncludeProblem(header);
            if (!why.empty()) {
                problems += file + ":" + std::to_string(number) + ": " + header + " (" + why + ")\n";
            } else if (header[0] == '"' && seen.insert(header.substr(1, header.size() - 2)).second) {
                todo.push_back(header.substr(1, header.size() - 2));
            }
        }
    }
    EXPECT_EQ("", problems);
}

// A registry text with line breaks and escapes shows as one line of status
// and plan; JSON keeps it as an escaped string.
TEST(Output, AValueCannotForgeALine) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    // Short enough to be shown as text, not as bytes.
    const std::string forged = "NTP\r\n21  yes  forged\n\x1b[2J";
    f.mem.registry.PutString(ql::kLocalMachine, kW32TimeParameters, "Type", forged);
    const std::string shown = "REG_SZ \"NTP\\r\\n21  yes  forged\\n\\x1b[2J\"";

    const Result status = f.Run({"status", "21"});
    EXPECT_EQ(3, Lines(status.out)) << status.out;  // header, the tweak, its evidence
    EXPECT_NE(std::string::npos, status.out.find("[Type]: " + shown + "\n")) << status.out;
    EXPECT_EQ(std::string::npos, status.out.find('\x1b')) << status.out;
    EXPECT_EQ(std::string::npos, status.out.find('\r')) << status.out;

    const Result plan = f.Run({"plan", "21"});
    EXPECT_EQ(2, Lines(plan.out)) << plan.out;
    EXPECT_NE(std::string::npos, plan.out.find("(now: " + shown + ")\n")) << plan.out;

    const Result json = f.Run({"status", "--json", "21"});
    EXPECT_NE(std::string::npos,
              json.out.find("\"text\":\"NTP\\u000d\\u000a21  yes  forged\\u000a\\u001b[2J\""))
        << json.out;

}

TEST(Output, HelpVersionAndUsageErrorsGoWhereAdminsLookForThem) {
    CliFixture f;
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* outStart;  // null: nothing on standard output
        const char* errStart;  // null: nothing on standard error
    };
    const Case cases[] = {
        {{"--version"}, 0, "quietlynx-cli 3.4.1.0\n", nullptr},
        {{"help"}, 0, "usage: quietlynx-cli COMMAND [OPTIONS] [ID...]\n", nullptr},
        {{"/?"}, 0, "usage: quietlynx-cli COMMAND [OPTIONS] [ID...]\n", nullptr},
        {{"HELP", "check"}, 0, "usage: quietlynx-cli check [--json] ID...\n", nullptr},
        {{"apply", "--help"}, 0, "usage: quietlynx-cli apply [--quiet] [--json] [--log FILE] [--no-restore-point] [--backup FILE] ID...\n", nullptr},
        {{"undo", "/?"}, 0, "usage: quietlynx-cli undo [--quiet] [--json] [--log FILE] [--no-restore-point] [--force] FILE|last|RUN\n", nullptr},
        {{"frobnicate"}, 2, nullptr, "quietlynx-cli: unknown command \"frobnicate\""},
        {{"status", "99"}, 2, nullptr, "quietlynx-cli: bad id \"99\""},
    };
    for (const Case& c : cases) {
        const Result r = f.Run(c.args);
        const std::string what = c.args[0];
        EXPECT_EQ(c.code, r.code) << what;
        if (c.outStart) {
            EXPECT_EQ(0u, r.out.find(c.outStart)) << what << "\n" << r.out;
        } else {
            EXPECT_EQ("", r.out) << what;
        }
        if (c.errStart) {
            EXPECT_EQ(0u, r.err.find(c.errStart)) << what << "\n" << r.err;
            EXPECT_EQ(1, Lines(r.err)) << what;
        } else {
            EXPECT_EQ("", r.err) << what;
        }
    }
    // Every help text names the exit codes its command gives, and only those
    // (the overview all of them); the overview names every command.
    struct Topic {
        qlcli::Command command;
        const char* codes;  // the codes listed
    } const topics[] = {
        {qlcli::Command::Help, "012345"},    {qlcli::Command::Status, "0125"},  {qlcli::Command::Check, "01235"},
        {qlcli::Command::Plan, "01235"},     {qlcli::Command::Apply, "01245"},  {qlcli::Command::Undo, "01245"},
        {qlcli::Command::Restore, "01245"},  {qlcli::Command::Export, "0125"},  {qlcli::Command::ShowGpo, "0125"},
        {qlcli::Command::History, "0125"},
    };
    for (const Topic& t : topics) {
        const std::string text = qlcli::HelpText(t.command);
        const std::size_t at = text.find("Exit codes:\n");
        ASSERT_NE(std::string::npos, at) << qlcli::CommandName(t.command);
        std::string listed;
        for (std::size_t i = text.find('\n', at); i != std::string::npos && i + 3 < text.size(); i = text.find('\n', i + 1)) {
            if (text.compare(i + 1, 2, "  ") == 0 && text[i + 3] >= '0' && text[i + 3] <= '9') listed += text[i + 3];
        }
        EXPECT_EQ(t.codes, listed) << qlcli::CommandName(t.command) << "\n" << text;
        EXPECT_NE(std::string::npos, qlcli::HelpText(qlcli::Command::Help).find(std::string("  ") +
                                                                                qlcli::CommandName(t.command)))
            << qlcli::CommandName(t.command);
    }
    EXPECT_NE(std::string::npos, qlcli::HelpText(qlcli::Command::Apply).find("  4  administrator rights needed"));
    EXPECT_NE(std::string::npos, qlcli::HelpText(qlcli::Command::Check).find("  3  changes pending"));
}

// Without administrator rights a changing command says so in one line,
// exits 4 and touches nothing, not even to read; the read-only commands
// run as before.
TEST(Rights, ChangingCommandsNeedAdministratorRights) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.admin = false;
    const std::string before = f.State();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"apply", "1", "10"}, {"apply", "--backup", "never-written.txt", "1"},
          {"restore", "21"}, {"undo", "no-such-file.txt"}, {"APPLY", "--quiet", "4"}}) {
        f.mem.registry.ClearLog();
        f.mem.services.ClearLog();
        const Result r = f.Run(args);
        EXPECT_EQ(4, r.code) << args[0];
        EXPECT_EQ(std::string("quietlynx-cli: ") + qlcli::LowerAscii(args[0]).c_str() +
                      " needs administrator rights (not a member of the Administrators group); nothing was changed\n",
                  r.err);
        EXPECT_EQ("", r.out);
        EXPECT_TRUE(f.mem.registry.Log().empty()) << args[0];
        EXPECT_TRUE(f.mem.services.Log().empty()) << args[0];
    }
    EXPECT_EQ(before, f.State());
    f.noRightsReason = "the process is not elevated";
    EXPECT_NE(std::string::npos, f.Run({"restore", "1"}).err.find("(the process is not elevated)"));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"status", "1"}, {"plan", "1"},
                                                 {"check", "1"}, {"export", "1"}, {"help", "apply"}}) {
        const Result r = f.Run(args);
        EXPECT_NE(4, r.code) << args[0];
        EXPECT_EQ("", r.err) << args[0];
        EXPECT_NE("", r.out) << args[0];
    }
    // A platform that cannot tell is refused too.
    f.env.adminRights = nullptr;
    EXPECT_EQ(4, f.Run({"apply", "1"}).code);
}

// check is the test of a check mode: 0 when everything asked for is in
// effect (or does not apply here), 3 when something is pending.
// The changing commands keep their records in the administrators' folder:
// one that anyone else could have changed, or that cannot be made, stops
// them before any change, with the reason; the reading commands do not need
// it.
TEST(Records, AFolderNotTheAdministratorsAloneStopsEveryChangingCommand) {
    struct Case {
        const char* refusal;
        const char* failure;
        const char* err;
    } const cases[] = {
        {"it is a link", "",
         "quietlynx-cli: the records folder C:\\Documents and Settings\\All Users\\Application Data\\Quietlynx is "
         "not used: it is a link; nothing was changed\n"},
        {"its permissions let others than SYSTEM and the Administrators change it", "",
         "quietlynx-cli: the records folder C:\\Documents and Settings\\All Users\\Application Data\\Quietlynx is "
         "not used: its permissions let others than SYSTEM and the Administrators change it; nothing was changed\n"},
        {"", "it cannot be made (5)",
         "quietlynx-cli: no records folder C:\\Documents and Settings\\All Users\\Application Data\\Quietlynx: it "
         "cannot be made (5); nothing was changed\n"},
    };
    for (const Case& c : cases) {
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"apply", "1", "4"}, {"restore", "1", "4"}, {"undo", "nonexistent.txt"}}) {
            CliFixture f;
            qltest::PrepareXp(f.mem);
            ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
            f.records.path = "C:\\Documents and Settings\\All Users\\Application Data\\Quietlynx";
            f.records.refusal = c.refusal;
            f.records.failure = c.failure;
            const std::string before = f.State();
            const Result r = f.Run(args);
            EXPECT_EQ(2, r.code) << args[0] << " " << c.err;
            EXPECT_EQ(c.err, r.err) << args[0];
            EXPECT_EQ("", r.out) << args[0];
            EXPECT_EQ(before, f.State()) << args[0];
            EXPECT_EQ(3, f.Run({"check", "1"}).code);
            EXPECT_EQ(0, f.Run({"status", "1"}).code);
        }
    }
}

// With --json standard output always holds a document: a command refused
// before it made one gives its first error as {"error":{...}}.
TEST(Json, ARefusedCommandGivesItsErrorAsADocument) {
    struct Case {
        std::vector<std::string> args;
        int code;
    } const cases[] = {
        {{"check", "--json", "17"}, 2},
        {{"status", "/json", "--json"}, 2},
        {{"apply", "--json", "--backup"}, 2},
        {{"undo", "--json", "nonexistent.txt"}, 2},
    };
    for (const Case& c : cases) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        const Result r = f.Run(c.args);
        EXPECT_EQ(c.code, r.code) << c.args[0];
        qltest::Json doc;
        std::string error;
        ASSERT_TRUE(qltest::ParseJson(r.out, &doc, &error)) << c.args[0] << ": " << error << "\n" << r.out;
        EXPECT_EQ(static_cast<double>(c.code), doc["error"]["exitCode"].number) << r.out;
        EXPECT_EQ(r.err, "quietlynx-cli: " + doc["error"]["message"].text + "\n") << r.out;
    }
    // A document of the command's own is not followed by another.
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const Result check = f.Run({"check", "--json", "1"});
    EXPECT_EQ(3, check.code);
    EXPECT_EQ(std::string::npos, check.out.find("\"error\"")) << check.out;
}

TEST(Check, ExitsThreeWhileSomethingIsNotInEffect) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    Result r = f.Run({"check", "1", "10", "13", "27"});
    EXPECT_EQ(3, r.code);
    EXPECT_EQ(
        " 1  no   Lizenzen nicht automatisch erwerben\n"
        "10  no   Dienst f\xC3\xBCr automatische Updates deaktivieren\n"
        "13  n/a  label 35  (does not apply: the tweak does nothing)\n"
        "27  n/a  label 37  (does not apply: Office XP is not installed)\n"
        "check: not in effect: 1 10; n/a: 13 27\n",
        r.out);
    EXPECT_EQ("", r.err);
    ASSERT_EQ(0, f.Run({"apply", "1", "10"}).code);
    r = f.Run({"check", "1", "10", "13", "27"});
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("check: every id that applies here is in effect; n/a: 13 27\n")) << r.out;
    r = f.Run({"check", "13"});
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("check: no id applies here; n/a: 13\n")) << r.out;
}

// With Media Player's key missing (a profile in which the player never
// ran), plan and check name the keys apply makes; check is pending only with
// changes listed, and once applied nothing is pending.
TEST(Check, AMissingKeyIsAChangeListed) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    qltest::RemoveTree(f.mem.registry, ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer");
    const Result plan = f.Run({"plan", "1"});
    EXPECT_EQ(3, plan.code);
    EXPECT_NE(std::string::npos, plan.out.find("  change: create key HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer  (now: absent)\n")) << plan.out;
    EXPECT_NE(std::string::npos, plan.out.find("  change: create key HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences  (now: absent)\n"))
        << plan.out;
    const Result check = f.Run({"check", "--json", "1"});
    EXPECT_EQ(3, check.code);
    qltest::Json doc;
    std::string error;
    ASSERT_TRUE(qltest::ParseJson(check.out, &doc, &error)) << error << "\n" << check.out;
    EXPECT_NE(std::string::npos, check.out.find("\"pending\":true")) << check.out;
    EXPECT_EQ(std::string::npos, check.out.find("\"changes\":[]")) << check.out;
    EXPECT_NE(std::string::npos, check.out.find("create key HKEY_CURRENT_USER\\\\Software\\\\Microsoft\\\\MediaPlayer"))
        << check.out;
    ASSERT_EQ(0, f.Run({"apply", "1"}).code);
    EXPECT_EQ(0, f.Run({"check", "1"}).code);
    const Result again = f.Run({"apply", "1"});
    EXPECT_EQ(0, again.code);
    EXPECT_NE(std::string::npos, again.out.find("apply: changed 0, already 1 (1), not reached 0, n/a 0\n")) << again.out;
}

TEST(Plan, JsonHasTheStepsOfTheText) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->running = false;
    const Result r = f.Run({"plan", "--json", "12", "13"});
    EXPECT_EQ(3, r.code);
    EXPECT_EQ("{\"tool\":\"quietlynx-cli\",\"version\":\"3.4.1.0\",\"command\":\"plan\",\"computer\":\"TESTPC\","
              "\"user\":\"S-1-5-21-1004336348-1177238915-682003330-1003\",\"time\":\"2026-12-18T19:04:05Z\","
              "\"run\":null,\"exitCode\":3,\n"
              "\"ids\":[\n"
              "{\"id\":12,\"label\":\"label 26\",\"effect\":\"no\",\"pending\":true,\"why\":null},\n"
              "{\"id\":13,\"label\":\"label 35\",\"effect\":\"n/a\",\"pending\":false,"
              "\"why\":\"does not apply: the tweak does nothing\"}],\n"
              "\"changes\":[\n"
              "{\"ids\":[12],\"kind\":\"change\",\"call\":\"set start type of service Schedule to 4 (disabled)\","
              "\"place\":\"service Schedule\",\"root\":null,\"key\":null,\"value\":null,\"view\":null,"
              "\"service\":\"Schedule\",\"before\":{\"kind\":\"startType\",\"startType\":2,\"shown\":\"2 (automatic)\"},"
              "\"after\":{\"kind\":\"startType\",\"startType\":4,\"shown\":\"4 (disabled)\"},\"code\":0,"
              "\"result\":\"0 (ok)\"},\n"
              "{\"ids\":[12],\"kind\":\"already\",\"call\":\"stop service Schedule\",\"place\":\"service Schedule\","
              "\"root\":null,\"key\":null,\"value\":null,\"view\":null,\"service\":\"Schedule\","
              "\"before\":{\"kind\":\"service\",\"service\":\"stopped\"},"
              "\"after\":{\"kind\":\"service\",\"service\":\"stopped\"},\"code\":null,\"result\":null}],\n"
              "\"recap\":{\"inEffect\":[],\"notInEffect\":[12],\"notApplicable\":[13],\"pending\":[12]}}\n",
              r.out);
    // Once applied, the same plan has nothing pending.
    ASSERT_EQ(0, f.Run({"apply", "12"}).code);
    EXPECT_EQ(0, f.Run({"plan", "--json", "12"}).code);
}

TEST(Quiet, ChangingCommandsPrintTheSummaryOnly) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    Result r = f.Run({"apply", "--quiet", "1", "21"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("apply: changed 2 (1 21), already 0, not reached 0, n/a 0\n", r.out);
    EXPECT_EQ("", r.err);
    r = f.Run({"restore", "-q", "21"});
    EXPECT_EQ("restore: changed 1 (21), already 0, not reached 0, n/a 0\n", r.out);
    // An id not reached still says why, on standard error.
    CliFixture empty;  // no time service key, and the registry refuses to make one
    empty.mem.registry.FailCall(ql::MemoryRegistry::Op::Create, 0);
    r = empty.Run({"apply", "--quiet", "21"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("apply: changed 0, already 0, not reached 1 (21), n/a 0; 1 call refused\n", r.out);
    EXPECT_EQ("quietlynx-cli: apply: not reached: 21 (create key HKEY_LOCAL_MACHINE\\SYSTEM -> 5 (access denied))\n",
              r.err);
}

// A report or document that does not arrive is no result: exit 1 and a
// message on standard error, for reading and changing commands alike.
TEST(Output, AFailedWriteToStandardOutputEndsWithOne) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status"}, {"status", "--json"}, {"export", "1", "4"}, {"plan", "1"},
          {"check", "1"}, {"help"}, {"--version"}, {"apply", "1"}}) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.console.failOut = 112;
        const Result r = f.Run(args);
        EXPECT_EQ(1, r.code) << args[0];
        EXPECT_EQ("quietlynx-cli: cannot write to standard output (112 (disk full))\n", r.err) << args[0];
    }
}

// After apply the system is asked again: a call refused is no success, a
// service that is not installed does not apply, and the recap names what is
// not reached.
TEST(Verify, ApplyReportsWhatIsNotInEffectAfterwards) {
    CliFixture f;  // no time service, no error reporting service
    f.mem.registry.CreatePath(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences");
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "", ql::kKeyCreateSubKey);
    const Result r = f.Run({"apply", "21", "9", "11", "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos,
              r.out.find("apply 21: not in effect afterwards: create key HKEY_LOCAL_MACHINE\\SYSTEM -> 5 (access denied)\n"
                         "apply 9: does not apply: service ERSvc is not installed\n"
                         "apply 11: does not apply: service W32Time is not installed\n"
                         "apply 1: now in effect\n"
                         "apply: changed 1 (1), already 0, not reached 1 (21), n/a 2 (9 11); 1 call refused\n"))
        << r.out;
    EXPECT_EQ(0u, r.err.find("quietlynx-cli: apply: not reached: 21 (create key ")) << r.err;
    EXPECT_EQ(1, Lines(r.err)) << r.err;
}

// The programs of 15 and 16 run on after they are started; their effect is
// waited for (through the sleep seam), and a program that changed nothing is
// no success.
TEST(Verify, AStartedProgramCountsOnlyByItsEffect) {
    struct Case {
        TweakId id;
        bool programWorks;
    };
    for (const Case& c : {Case{16, false}, Case{16, true}, Case{15, false}, Case{15, true}}) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        if (c.programWorks) {
            f.mem.system.onStart = [&f](const ql::MemorySystem::Start&) {
                f.mem.system.accounts.clear();
                f.mem.registry.DeleteKey(ql::kClassesRoot, ql::catalog::kMessengerServerKey);
            };
        }
        const std::size_t sleepsBefore = f.mem.system.sleeps.size();
        const Result r = f.Run({"apply", std::to_string(c.id)});
        const std::string what = std::to_string(c.id) + (c.programWorks ? " working" : " without effect");
        std::uint32_t waited = 0;
        for (std::size_t i = sleepsBefore; i < f.mem.system.sleeps.size(); ++i) waited += f.mem.system.sleeps[i];
        const std::uint32_t engineWait = c.id == 15 ? 10000 : 0;
        if (c.programWorks) {
            EXPECT_EQ(0, r.code) << what << "\n" << r.out << r.err;
            EXPECT_NE(std::string::npos, r.out.find("apply " + std::to_string(c.id) + ": now in effect\n")) << r.out;
            EXPECT_EQ(engineWait, waited) << what;
        } else {
            EXPECT_EQ(1, r.code) << what;
            EXPECT_NE(std::string::npos, r.out.find("apply " + std::to_string(c.id) +
                                                    ": not in effect afterwards: the program started, but had no "
                                                    "effect within 10 seconds\n"))
                << what << "\n" << r.out;
            EXPECT_EQ(engineWait + 10000, waited) << what;
        }
    }
}

}  // namespace

// --- which code may include what ---

namespace {

// The names a file includes, as written between the quotes or brackets.
std::vector<std::string> IncludesOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        std::size_t at = line.find_first_not_of(" \t");
        if (at == std::string::npos || line[at] != '#') continue;
        at = line.find_first_not_of(" \t", at + 1);
        if (at == std::string::npos || line.compare(at, 7, "include") != 0) continue;
        at = line.find_first_not_of(" \t", at + 7);
        if (at == std::string::npos || (line[at] != '<' && line[at] != '"')) continue;
        const std::size_t end = line.find(line[at] == '<' ? '>' : '"', at + 1);
        if (end != std::string::npos) names.push_back(line.substr(at + 1, end - at - 1));
    }
    return names;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The Windows and SDK headers the backends include; a folder that keeps to
// the seams includes none of them.
bool IsSystemHeader(const std::string& name) {
    static const char* const kHeaders[] = {"windows.h", "winbase.h", "winreg.h", "winsvc.h", "sddl.h",
                                           "aclapi.h",  "shlwapi.h", "shellapi.h", "commctrl.h", "winnt.h"};
    const std::string n = Lower(name);
    return std::find(std::begin(kHeaders), std::end(kHeaders), n) != std::end(kHeaders);
}

struct IncludeRule {
    const char* folder;     // below the source tree, searched with its subfolders
    const char* forbidden;  // what no file there may include: a prefix, or "<system>"
    const char* exception;  // the one file there that may (empty: none)
    const char* allowed;    // and the one header it may include so
};

// The layers of the sources from the ground up. A file includes the headers
// of its own folder and of the layers below its own, never one of a folder
// beside it on its layer or above it: no arrow runs back up. The longest
// folder that holds a file gives its layer (cli/run/ is not cli/). The
// companion keeps its three layers in one folder: its formats, the run its
// commands drive, and the commands.
struct Layer {
    int floor;
    const char* folder;
};
const Layer kLayers[] = {
    {0, "base/"},       // the registry's vocabulary, a tweak's number
    {0, "res/"},        // resource ids
    {1, "cli/formats/"},// the companion's records to bytes and back
    {1, "platform/"},   // the seams and their backends
    {2, "engine/"},     // the catalog, its layout and texts, the engine
    {3, "cli/run/"},    // the engine run as the companion drives it
    {3, "win/"},        // the window layer
    {4, "treeopts/"},   // the option tree control
    {5, "ui/"},         // the dialogs
    {5, "cli/"},        // the companion's commands
    {6, "app/"},        // the program
    {7, "bench/"},      // the benchmarks
};

// The layer of a path below the source tree; null outside every layer.
const Layer* LayerOf(const std::string& path) {
    const Layer* found = nullptr;
    for (const Layer& layer : kLayers) {
        const std::size_t n = std::strlen(layer.folder);
        if (path.compare(0, n, layer.folder) == 0 && (!found || n > std::strlen(found->folder))) found = &layer;
    }
    return found;
}

// Why a file may not include the header; "" when it may (or when either
// stands outside the layers: the standard library, a test's helper).
std::string ArrowProblem(const std::string& file, const std::string& header) {
    const Layer* from = LayerOf(file);
    const Layer* to = LayerOf(header);
    if (!from || !to || from == to || to->floor < from->floor) return std::string();
    return std::string(to->floor == from->floor ? "beside it, on its layer (" : "up, on layer ") +
           (to->floor == from->floor ? to->folder : std::to_string(to->floor) + " (" + to->folder) + ")";
}

// Every "file: name" that breaks the rule.
std::vector<std::string> Breaches(const std::filesystem::path& root, const IncludeRule& rule) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / rule.folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string rel = std::filesystem::relative(entry.path(), root).generic_string();
        for (const std::string& name : IncludesOf(entry.path())) {
            // A folder forbids its own files, not those of a folder inside
            // it that is a layer of its own (cli/ is the commands, not
            // cli/run/ or cli/formats/).
            const Layer* layer = LayerOf(name);
            const bool hit = std::string(rule.forbidden) == "<system>"
                                 ? IsSystemHeader(name)
                                 : name.compare(0, std::strlen(rule.forbidden), rule.forbidden) == 0 &&
                                       (!layer || std::strlen(layer->folder) <= std::strlen(rule.forbidden));
            if (!hit || (rel == rule.exception && name == rule.allowed)) continue;
            out.push_back(rel + ": " + name);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(Layers, AnArrowUpOrAcrossIsSeen) {
    struct Case {
        const char* file;
        const char* header;
        bool allowed;
    };
    const Case cases[] = {
        {"cli/formats/plan_text.h", "base/tweak_id.h", true},
        {"cli/formats/plan_text.h", "cli/formats/tweak_texts.h", true},
        {"cli/run/catalog_texts.h", "cli/formats/tweak_texts.h", true},
        {"cli/run/effect.h", "engine/catalog.h", true},
        {"ui/main_dlg.h", "treeopts/tree_options_ctrl.h", true},
        {"cli/selection.cpp", "engine/catalog_layout.h", true},
        {"app/main.cpp", "ui/main_dlg.h", true},
        {"engine/catalog.h", "string", true},
        {"cli/formats/plan_text.h", "engine/catalog.h", false},
        {"cli/formats/backup_format.h", "engine/tweak_engine.h", false},
        {"cli/selection.cpp", "ui/option_tree_layout.h", false},
        {"engine/catalog.cpp", "cli/run/effect.h", false},
        {"platform/platform.h", "cli/formats/text.h", false},
        {"base/names.h", "cli/formats/text.h", false},
        {"win/wnd.h", "cli/run/effect.h", false},
        {"engine/tweak_engine.cpp", "cli/cli_main.h", false},
        {"cli/cli_main.cpp", "cli/run/effect.h", true},
        {"cli/run/effect.cpp", "cli/formats/text.h", true},
        {"cli/run/effect.h", "cli/cli_main.h", false},
        {"cli/formats/text.h", "cli/run/effect.h", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.allowed, ArrowProblem(c.file, c.header).empty()) << c.file << " -> " << c.header;
    }
}

TEST(Layers, NoArrowRunsBackUp) {
    const std::filesystem::path root(QL_SOURCE_DIR);
    ASSERT_TRUE(std::filesystem::exists(root / "engine" / "catalog.h")) << root;
    std::string problems;
    int files = 0;
    for (const Layer& layer : kLayers) {
        const std::filesystem::path folder = root / layer.folder;
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = std::filesystem::relative(entry.path(), root).generic_string();
            if (LayerOf(rel) != &layer) continue;  // a subfolder's own layer reads it
            ++files;
            for (const std::string& name : IncludesOf(entry.path())) {
                const std::string why = ArrowProblem(rel, name);
                if (!why.empty()) problems += "\n  " + rel + " -> " + name + ": " + why;
            }
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ("", problems);
}

TEST(Layers, EachFolderIncludesOnlyWhatItMay) {
    const std::filesystem::path root(QL_SOURCE_DIR);
    ASSERT_TRUE(std::filesystem::exists(root / "cli" / "cli_main.cpp")) << root;
    const IncludeRule rules[] = {
        // The commands reach the system only through the seams; the entry
        // alone starts the Windows backends.
        {"cli", "<system>", "", ""},
        {"cli", "platform/win32/", "cli/main.cpp", "platform/win32/companion_entry.h"},
        // The companion takes the tree's rows from the catalog's layout, not
        // from the dialogs.
        {"cli", "ui/", "", ""},
        // The formats know a tweak by its number alone.
        {"cli/formats", "engine/", "", ""},
        // The seams and backends know nothing of the commands or the file
        // formats built over them.
        {"platform", "cli/", "", ""},
        {"platform", "cli/formats/", "", ""},
        // The run layers serve the commands and never name them.
        {"cli/run", "cli/", "", ""},
        {"cli/run", "<system>", "", ""},
        {"cli/run", "platform/win32/", "", ""},
        // The companion is one wing: nothing of the program reaches into it.
        {"app", "cli/", "", ""},
        {"app", "cli/run/", "", ""},
        {"app", "cli/formats/", "", ""},
        {"ui", "cli/run/", "", ""},
        {"ui", "cli/formats/", "", ""},
        {"engine", "cli/formats/", "", ""},
        // The registry's vocabulary stands below everything that speaks it.
        {"base", "platform/", "", ""},
        {"base", "engine/", "", ""},
        {"base", "cli/formats/", "", ""},
        {"base", "<system>", "", ""},
    };
    for (const IncludeRule& rule : rules) {
        const std::vector<std::string> breaches = Breaches(root, rule);
        std::string list;
        for (const std::string& b : breaches) list += "\n  " + b;
        EXPECT_TRUE(breaches.empty()) << rule.folder << " includes " << rule.forbidden << ":" << list;
    }
}

TEST(Layers, TheIncludeReaderSeesEveryForm) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "ql_includes_probe.h";
    {
        std::ofstream out(file);
        out << "#include <Windows.h>\n  #  include \"platform/win32/x.h\"\n// #include <sddl.h>\n"
               "#define X \"#include <aclapi.h>\"\n#include \"cli/a.h\" // why\n#include<sddl.h>\n";
    }
    const std::vector<std::string> names = IncludesOf(file);
    std::filesystem::remove(file);
    EXPECT_EQ((std::vector<std::string>{"Windows.h", "platform/win32/x.h", "cli/a.h", "sddl.h"}), names);
    EXPECT_TRUE(IsSystemHeader("Windows.h"));
    EXPECT_FALSE(IsSystemHeader("string"));
}
