// What the changing commands leave for scripts and auditors: --json for
// check, apply, restore and undo (read with a strict parser, and held against
// the text the same command prints), and --log FILE, one JSON line per
// changing call, appended and never rewritten.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_reader.h"

namespace {

using qltest::CliFixture;
using qltest::Json;
using qltest::Result;

std::string TempName(const std::string& tag) {
    static int n = 0;
    return testing::TempDir() + "ql_trail_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "_" + tag;
}

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Json Parsed(const std::string& text) {
    Json j;
    std::string error;
    EXPECT_TRUE(qltest::ParseJson(text, &j, &error)) << error << "\n" << text;
    return j;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return lines;
}

std::string LastLine(const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    return lines.empty() ? std::string() : lines.back();
}

// The recap line as the text gives it, made from the document's recap.
std::string RecapOf(const std::string& verb, const Json& doc) {
    auto part = [&](const char* word, const char* member) {
        const std::vector<int> ids = doc["recap"][member].Ints();
        std::string s = std::string(word) + " " + std::to_string(ids.size());
        if (ids.empty()) return s;
        s += " (";
        for (std::size_t i = 0; i < ids.size(); ++i) s += (i ? " " : "") + std::to_string(ids[i]);
        return s + ")";
    };
    std::string recap = verb + ": " + part("changed", "changed") + ", " + part("already", "already") + ", " +
                        part("not reached", "notReached") + ", " + part("n/a", "notApplicable");
    const int refused = static_cast<int>(doc["recap"]["refused"].number);
    if (refused > 0) recap += "; " + std::to_string(refused) + (refused == 1 ? " call" : " calls") + " refused";
    return recap;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(Json, TheReaderIsStrict) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"{\"a\":[1,-2.5e3,true,false,null,\"x\\u00fc\\ud83d\\ude00\"]}", true},
        {" [] ", true},
        {"{\"a\":1,}", false},
        {"[1,]", false},
        {"{\"a\":1}{}", false},
        {"{'a':1}", false},
        {"[NaN]", false},
        {"[01]", false},
        {"[\"a\nb\"]", false},
        {"[\"\\x41\"]", false},
        {"[\"\\ud800\"]", false},
        {"[\"\xC3\"]", false},
        {"[\"\xC0\xAF\"]", false},
        {"[\"\xED\xA0\x80\"]", false},
        {"{\"a\":1,\"a\":2}", false},
        {"", false},
    };
    for (const Case& c : cases) {
        Json j;
        std::string error;
        EXPECT_EQ(c.ok, qltest::ParseJson(c.text, &j, &error)) << c.text << ": " << error;
    }
}

// Each command with --json, against the same command's text on a twin of
// the system: the same exit code, the recap, one call for each reported
// call, one "already" for each call left out.
TEST(Json, EveryCommandsDocumentParsesAndAgreesWithItsText) {
    CliFixture text, json;
    qltest::PrepareXp(text.mem);
    qltest::PrepareXp(json.mem);
    const std::string backupText = TempName("text.txt"), backupJson = TempName("json.txt");
    struct Step {
        std::vector<std::string> args;
        bool changing;
    };
    const Step steps[] = {
        {{"check", "1", "10", "27", "21"}, false},
        {{"apply", "--backup", "@B", "1", "10", "27", "21", "26"}, true},
        {{"check", "1", "10", "27", "21", "26"}, false},
        {{"apply", "1", "10", "27", "21", "26"}, true},
        {{"undo", "@B"}, true},
        {{"undo", "@B"}, true},
        {{"restore", "1", "10", "26", "27"}, true},
        {{"restore", "1", "10", "26", "27"}, true},
    };
    for (const Step& step : steps) {
        std::vector<std::string> a = step.args, b = step.args;
        for (auto* v : {&a, &b}) {
            for (std::string& w : *v) {
                if (w == "@B") w = v == &a ? backupText : backupJson;
            }
        }
        b.insert(b.begin() + 1, "--json");
        const Result t = text.Run(a);
        const Result j = json.Run(b);
        const std::string what = a[0] + " " + a.back();
        SCOPED_TRACE(what);
        EXPECT_EQ(t.code, j.code) << t.out << j.out;
        EXPECT_EQ(text.State(), json.State());
        const Json doc = Parsed(j.out);
        EXPECT_EQ(j.code, static_cast<int>(doc["exitCode"].number));
        if (!step.changing) {
            ASSERT_EQ(Json::Type::Array, doc["ids"].type);
            std::vector<int> pending;
            for (const Json& id : doc["ids"].items) {
                if (id["pending"].boolean) pending.push_back(static_cast<int>(id["id"].number));
                std::size_t changes = 0;
                for (const Json& c : doc["changes"].items) changes += c["ids"].Ints() == std::vector<int>{int(id["id"].number)};
                // Pending exactly when not in effect or a change is still to make.
                EXPECT_EQ(id["pending"].boolean, id["effect"].text == "no" || (id["effect"].text == "yes" && changes > 0))
                    << id["id"].number;
            }
            EXPECT_EQ(pending, doc["recap"]["pending"].Ints());
            EXPECT_EQ(pending.empty() ? 0 : 3, j.code);
            continue;
        }
        EXPECT_EQ(a[0], doc["command"].text);
        EXPECT_EQ(LastLine(t.out), RecapOf(a[0], doc)) << t.out;
        std::size_t made = 0, left = 0;
        for (const Json& c : doc["changes"].items) {
            (c["kind"].text == "already" ? left : made) += 1;
            EXPECT_FALSE(c["ids"].items.empty()) << c["call"].text;
            EXPECT_FALSE(c["place"].IsNull()) << c["call"].text;
            if (c["kind"].text == "already") {
                EXPECT_TRUE(c["code"].IsNull()) << c["call"].text;
            } else {
                EXPECT_EQ(c["kind"].text == "change", c["code"].number == 0) << c["call"].text;
                EXPECT_NE(std::string::npos, t.out.find(": " + c["call"].text + " -> " + c["result"].text))
                    << c["call"].text << "\n" << t.out;
            }
        }
        EXPECT_EQ(Count(t.out, " -> "), made) << t.out;
        EXPECT_EQ(Count(t.out, ": already so: "), left) << t.out;
        for (const Json& id : doc["ids"].items) {
            const std::string outcome = id["outcome"].text;
            EXPECT_TRUE(outcome == "changed" || outcome == "already" || outcome == "not reached" || outcome == "n/a")
                << outcome;
            // Why an id was not reached or does not apply; nothing for the others.
            EXPECT_EQ(outcome == "not reached" || outcome == "n/a", !id["why"].IsNull()) << id["id"].number;
        }
    }
    std::remove(backupText.c_str());
    std::remove(backupJson.c_str());
}

TEST(Json, AnIdsStateBeforeAndAfterAndEachPlace) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const Json first = Parsed(f.Run({"apply", "--json", "1", "27"}).out);
    ASSERT_EQ(2u, first["ids"].items.size());
    const Json& one = first["ids"].items[0];
    EXPECT_EQ(1, one["id"].number);
    EXPECT_EQ("Lizenzen nicht automatisch erwerben", one["label"].text);
    EXPECT_EQ("no", one["effectBefore"].text);
    EXPECT_EQ("yes", one["effect"].text);
    EXPECT_EQ("changed", one["outcome"].text);
    const Json& office = first["ids"].items[1];
    EXPECT_EQ("n/a", office["effectBefore"].text);
    EXPECT_EQ("n/a", office["outcome"].text);
    EXPECT_EQ("does not apply: Office XP is not installed", office["why"].text);
    ASSERT_EQ(1u, first["changes"].items.size());
    const Json& set = first["changes"].items[0];
    EXPECT_EQ(std::vector<int>({1}), set["ids"].Ints());
    EXPECT_EQ("change", set["kind"].text);
    EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition]", set["place"].text);
    // The place as fields, as the log lines have them, its states in their
    // one JSON form.
    EXPECT_EQ("HKEY_CURRENT_USER", set["root"].text);
    EXPECT_EQ("Software\\Microsoft\\MediaPlayer\\Preferences", set["key"].text);
    EXPECT_EQ("SilentAcquisition", set["value"].text);
    EXPECT_TRUE(set["view"].IsNull());
    EXPECT_TRUE(set["service"].IsNull());
    EXPECT_EQ("absent", set["before"]["kind"].text);
    EXPECT_EQ("value", set["after"]["kind"].text);
    EXPECT_EQ(3, set["after"]["type"].number);
    EXPECT_EQ("00", set["after"]["data"].text);
    EXPECT_EQ("REG_BINARY 00", set["after"]["shown"].text);
    EXPECT_EQ(0, set["code"].number);
    EXPECT_EQ("0 (ok)", set["result"].text);

    // The second time: already so, nothing made.
    const Json second = Parsed(f.Run({"apply", "--json", "1"}).out);
    EXPECT_EQ("yes", second["ids"].items[0]["effectBefore"].text);
    EXPECT_EQ("already", second["ids"].items[0]["outcome"].text);
    ASSERT_EQ(1u, second["changes"].items.size());
    EXPECT_EQ("already", second["changes"].items[0]["kind"].text);
    EXPECT_EQ("REG_BINARY 00", second["changes"].items[0]["before"]["shown"].text);
    EXPECT_EQ("REG_BINARY 00", second["changes"].items[0]["after"]["shown"].text);

    // A refusal is one; a service call carries its start type before and after.
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeySetValue);
    const Result r = f.Run({"apply", "--json", "4", "10"});
    EXPECT_EQ(1, r.code);
    const Json refused = Parsed(r.out);
    bool sawRefusal = false, sawStartType = false;
    for (const Json& c : refused["changes"].items) {
        if (c["kind"].text == "refused") {
            sawRefusal = true;
            EXPECT_EQ(std::vector<int>({4}), c["ids"].Ints());
            EXPECT_EQ(5, c["code"].number);
        }
        if (c["call"].text == "set start type of service wuauserv to 4 (disabled)") {
            sawStartType = true;
            EXPECT_EQ("wuauserv", c["service"].text);
            EXPECT_EQ("2 (automatic)", c["before"]["shown"].text);
            EXPECT_EQ("4 (disabled)", c["after"]["shown"].text);
        }
    }
    EXPECT_TRUE(sawRefusal) << r.out;
    EXPECT_TRUE(sawStartType) << r.out;
    EXPECT_EQ(1, refused["recap"]["refused"].number);
    // The errors stay on standard error, the document alone on standard output.
    EXPECT_NE(std::string::npos, r.err.find("quietlynx-cli: apply: not reached: 4")) << r.err;
}

std::vector<Json> LogLines(const std::string& file) {
    std::vector<Json> lines;
    const std::string text = ReadAll(file);
    for (const std::string& line : Lines(text)) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
        lines.push_back(Parsed(line));
    }
    return lines;
}

TEST(Log, OneLinePerChangingCallAppendedAndNeverRewritten) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string log = TempName("audit.log");
    const std::string earlier = "{\"an earlier\":\"line\"}\r\n";
    std::ofstream(log, std::ios::binary) << earlier;
    f.who.time = "2026-12-19T03:04:05Z";
    const Result apply = f.Run({"apply", "--log", log, "1", "4", "10"});
    ASSERT_EQ(0, apply.code) << apply.out << apply.err;
    const std::string afterApply = ReadAll(log);
    EXPECT_EQ(0u, afterApply.find(earlier));
    std::vector<Json> lines = LogLines(log);
    // One per call the report shows made, in its order.
    std::vector<std::string> reported;
    for (const std::string& line : Lines(apply.out)) {
        const std::size_t arrow = line.find(" -> ");
        if (arrow != std::string::npos) reported.push_back(line.substr(line.find(": ") + 2, arrow - line.find(": ") - 2));
    }
    ASSERT_EQ(reported.size() + 1, lines.size()) << afterApply;
    for (std::size_t i = 0; i < reported.size(); ++i) {
        const Json& l = lines[i + 1];
        EXPECT_EQ(reported[i], l["call"].text);
        EXPECT_EQ("2026-12-19T03:04:05Z", l["time"].text);
        EXPECT_EQ("TESTPC", l["computer"].text);
        EXPECT_EQ(f.who.user, l["user"].text);
        EXPECT_EQ("apply", l["command"].text);
        EXPECT_EQ(0, l["code"].number);
        EXPECT_FALSE(l["refused"].boolean);
    }
    const Json& set = lines[1];
    EXPECT_EQ(1, set["id"].number);
    EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition]", set["place"].text);
    EXPECT_EQ("absent", set["before"].text);
    EXPECT_EQ("REG_BINARY 00", set["after"].text);
    // Each place as it was and as the call left it.
    int seen = 0;
    for (const Json& l : lines) {
        if (l["place"].text == "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport]") {
            ++seen;
            EXPECT_EQ(4, l["id"].number);
            EXPECT_EQ("REG_DWORD 0x00000001 (1)", l["before"].text);
            EXPECT_EQ("REG_DWORD 0x00000000 (0)", l["after"].text);
        }
        if (l["call"].text == "set start type of service wuauserv to 4 (disabled)") {
            ++seen;
            EXPECT_EQ(10, l["id"].number);
            EXPECT_EQ("service wuauserv", l["place"].text);
            EXPECT_EQ("2 (automatic)", l["before"].text);
            EXPECT_EQ("4 (disabled)", l["after"].text);
        }
    }
    EXPECT_EQ(2, seen) << afterApply;

    // A second apply makes no call: nothing is added.
    ASSERT_EQ(0, f.Run({"apply", "--log", log, "1", "4", "10"}).code);
    EXPECT_EQ(afterApply, ReadAll(log));

    // restore, and an undo of a backup, append behind what is there.
    const std::string backup = TempName("backup.txt");
    ASSERT_EQ(0, f.Run({"restore", "--log", log, "1"}).code);
    const std::string afterRestore = ReadAll(log);
    EXPECT_EQ(0u, afterRestore.find(afterApply));
    EXPECT_EQ("restore", LogLines(log).back()["command"].text);
    ASSERT_EQ(0, f.Run({"apply", "--backup", backup, "1", "26"}).code);
    const std::string beforeUndo = ReadAll(log);
    const Result undo = f.Run({"undo", "--log", log, backup});
    ASSERT_EQ(0, undo.code) << undo.out << undo.err;
    const std::vector<Json> all = LogLines(log);
    EXPECT_EQ(0u, ReadAll(log).find(beforeUndo));
    std::size_t undone = 0;
    for (const Json& l : all) {
        if (l["command"].text != "undo") continue;
        ++undone;
        EXPECT_EQ(0, l["code"].number) << l["call"].text;
        EXPECT_FALSE(l["ids"].items.empty()) << l["call"].text;
        EXPECT_EQ(l["ids"].items.front().number, l["id"].number);
        if (l["call"].text.find("[SilentAcquisition]") != std::string::npos) {
            EXPECT_EQ(std::vector<int>({1}), l["ids"].Ints());
            EXPECT_EQ("REG_BINARY 00", l["before"].text);
            EXPECT_EQ("absent", l["after"].text) << "restore deleted it before the backup";
            ++seen;
        }
    }
    EXPECT_EQ(3, seen) << ReadAll(log);
    EXPECT_EQ(Count(undo.out, " -> "), undone) << undo.out;
    EXPECT_GT(undone, 1u);
    std::remove(log.c_str());
    std::remove(backup.c_str());
}

TEST(Log, ALogThatCannotBeOpenedStopsTheCommandBeforeAnyChange) {
    const std::string backup = TempName("b.txt");
    {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        ASSERT_EQ(0, f.Run({"apply", "--backup", backup, "1", "10"}).code);
    }
    const struct {
        std::string path, why;
    } places[] = {{testing::TempDir(), ": it is a folder"}, {TempName("no-such-folder") + "/audit.log", ""}};
    const std::vector<std::string> commands[] = {{"apply", "1", "10"}, {"restore", "1", "10"}, {"undo", backup}};
    for (const auto& p : places) {
        const std::string& place = p.path;
        for (const auto& command : commands) {
            CliFixture f;
            qltest::PrepareXp(f.mem);
            // The same key as the fixture that wrote the backup: undo gets
            // as far as the log.
            std::string key, why;
            ASSERT_TRUE(f.backupKey.Get(true, &key, &why));
            if (command[0] != "apply") {
                ASSERT_EQ(0, f.Run({"apply", "1", "10"}).code);
            }
            const std::string before = f.State();
            f.mem.registry.ClearLog();
            f.mem.services.ClearLog();
            std::vector<std::string> args = command;
            args.insert(args.begin() + 1, {"--log", place});
            const Result r = f.Run(args);
            EXPECT_EQ(2, r.code) << command[0] << " " << place;
            EXPECT_EQ("quietlynx-cli: cannot open log file " + place + " for appending" + p.why +
                          "; nothing was changed\n",
                      r.err);
            EXPECT_EQ("", r.out);
            EXPECT_EQ(before, f.State());
            EXPECT_EQ(std::vector<std::string>(), f.mem.registry.Log());
        }
    }
    std::remove(backup.c_str());
}

// A log planted by someone else is never written to: its folder a link to
// a batch file's, the log a link to it or a second name of it, or a file
// another user owns. The command is refused with the reason before any
// change, and what the link leads to reads as it did.
TEST(Log, ALogThroughALinkASecondNameOrAnotherUsersFileIsRefused) {
    const std::string folder = TempName("system");
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    const std::string batch = folder + "/run.bat", text = "@echo off\r\n";
    std::ofstream(batch, std::ios::binary) << text;
    const std::string linkedFolder = TempName("logs"), linkedFile = TempName("l.log"), second = TempName("h.log"),
                      foreign = TempName("f.log");
    ASSERT_EQ(0, ::symlink(folder.c_str(), linkedFolder.c_str()));
    ASSERT_EQ(0, ::symlink(batch.c_str(), linkedFile.c_str()));
    ASSERT_EQ(0, ::link(batch.c_str(), second.c_str()));
    std::ofstream(foreign, std::ios::binary) << "{}\n";
    const bool given = ::chown(foreign.c_str(), 4321, 4321) == 0;
    const struct {
        std::string log, why;
    } cases[] = {
        {linkedFolder + "/run.bat", "the folder " + linkedFolder +
                                        " on its path is a link (a symbolic link, junction or other reparse point), "
                                        "which is not followed"},
        {linkedFolder + "/new.log", "the folder " + linkedFolder + " on its path is a link"},
        {linkedFile, "it is a link (a symbolic link, junction or other reparse point), which is not followed"},
        {second, "it has 2 names (hard links): what is written to it lands in every one of them"},
        {foreign, "it is owned by uid 4321, not by SYSTEM, the Administrators or the user running quietlynx-cli"},
    };
    for (const auto& c : cases) {
        if (c.log == foreign && !given) {
            std::printf("[ note ] only root can give a file away; the owner case is passed by\n");
            continue;
        }
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"apply", "--quiet", "1", "10"}, std::vector<std::string>{"restore", "1"}}) {
            CliFixture f;
            qltest::PrepareXp(f.mem);
            const std::string before = f.State();
            std::vector<std::string> args = command;
            args.insert(args.begin() + 1, {"--log", c.log});
            const Result r = f.Run(args);
            EXPECT_EQ(2, r.code) << c.log;
            EXPECT_EQ(0u, r.err.find("quietlynx-cli: cannot open log file " + c.log + " for appending: " + c.why))
                << r.err;
            EXPECT_NE(std::string::npos, r.err.find("; nothing was changed\n")) << r.err;
            EXPECT_EQ(before, f.State()) << c.log;
            EXPECT_EQ(text, ReadAll(batch)) << c.log;
        }
    }
    EXPECT_NE(0, ::access((folder + "/new.log").c_str(), F_OK)) << "a log was made through the link";
    for (const std::string& name : {linkedFolder, linkedFile, second, foreign, batch, folder}) ::remove(name.c_str());
}

// A command refused before its first change leaves no log behind, and an
// apply whose log is refused no backup.
TEST(Log, ARefusedCommandLeavesNoLogAndNoBackup) {
    const std::string existing = TempName("existing.txt"), missing = TempName("missing.txt");
    std::ofstream(existing, std::ios::binary) << "mine\n";
    const std::string log = TempName("refused.log");
    const std::vector<std::string> commands[] = {
        {"undo", "--log", log, missing},
        {"undo", "--log", log, existing},
        {"apply", "--backup", existing, "--log", log, "1"},
    };
    for (const auto& command : commands) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        const std::string before = f.State();
        const Result r = f.Run(command);
        EXPECT_EQ(2, r.code) << command[0] << " " << command.back();
        EXPECT_NE(0, ::access(log.c_str(), F_OK)) << command[0] << " " << command.back() << ": the log was left\n"
                                                  << r.err;
        EXPECT_EQ(before, f.State());
        EXPECT_EQ("mine\n", ReadAll(existing));
    }
    // The log refused after the backup was written: the backup goes again.
    const std::string second = TempName("second.log"), backup = TempName("backup.txt");
    ASSERT_EQ(0, ::link(existing.c_str(), second.c_str()));
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string before = f.State();
    const Result r = f.Run({"apply", "--backup", backup, "--log", second, "1", "10"});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("it has 2 names")) << r.err;
    EXPECT_NE(0, ::access(backup.c_str(), F_OK)) << "the backup was left";
    EXPECT_EQ(before, f.State());
    EXPECT_EQ("mine\n", ReadAll(existing));
    for (const std::string& name : {existing, second}) ::remove(name.c_str());
}

TEST(Log, ALineThatCannotBeWrittenEndsWithOne) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const Result r = f.Run({"apply", "--log", "/dev/full", "1", "10"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("quietlynx-cli: 3 changing calls could not be written to the log\n"))
        << r.err;
}

}  // namespace
