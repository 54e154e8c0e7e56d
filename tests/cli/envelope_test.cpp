// Every command's --json document has the one envelope: the same head
// (tool, version, command, computer, user, time, run, exit code), the ids
// with their effect in the words the text uses, the changes with their
// places as fields, and the recap; plan undo and plan restore preview the
// commands they name, change nothing and record nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/run_records.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_reader.h"

namespace {

using qltest::CliFixture;
using qltest::Json;
using qltest::Result;

Json Parsed(const std::string& text) {
    Json doc;
    std::string error;
    EXPECT_TRUE(qltest::ParseJson(text, &doc, &error)) << error << "\n" << text;
    return doc;
}

std::vector<std::string> MemberNames(const Json& j) {
    std::vector<std::string> names;
    for (const auto& m : j.members) names.push_back(m.first);
    return names;
}

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

struct EnvelopeFixture : CliFixture {
    EnvelopeFixture() {
        qltest::PrepareXp(mem);
        who.time = "2027-01-03T10:00:00Z";
    }
    // Each id's effect as status reads it now.
    std::map<int, std::string> Effects(const std::vector<std::string>& ids) {
        std::vector<std::string> args = {"status", "--json"};
        args.insert(args.end(), ids.begin(), ids.end());
        std::map<int, std::string> out;
        const Json doc = Parsed(Run(args).out);
        for (const Json& id : doc["ids"].items) {
            out[static_cast<int>(id["id"].number)] = id["effect"].text;
        }
        return out;
    }
};

const std::vector<std::string> kHead = {"tool", "version", "command", "computer", "user", "time",
                                        "run", "exitCode", "ids", "changes", "recap"};
const std::vector<std::string> kChange = {"ids", "kind", "call", "place", "root", "key", "value",
                                          "view", "service", "before", "after", "code", "result"};

// Each document in turn, on one system: the head, the effect of each id as
// status reads it right after the command, and every change with all its
// fields.
TEST(Envelope, EveryCommandsDocumentHasTheOneEnvelope) {
    EnvelopeFixture f;
    struct Step {
        std::vector<std::string> args;
        const char* command;
        const char* run;  // the run it records; "" for none
    };
    const Step steps[] = {
        {{"status", "--json", "1", "4", "10", "13"}, "status", ""},
        {{"check", "--json", "1", "4", "10", "13"}, "check", ""},
        {{"plan", "--json", "1", "4", "10", "13"}, "plan", ""},
        {{"apply", "--json", "1", "4", "10", "13"}, "apply", "20270103-100000-1"},
        {{"apply", "--json", "1", "4", "10", "13"}, "apply", ""},
        {{"plan", "--json", "undo", "last"}, "plan undo", ""},
        {{"plan", "--json", "restore", "1", "4", "10", "13"}, "plan restore", ""},
        {{"restore", "--json", "1", "4", "10", "13"}, "restore", "20270103-100000-2"},
        {{"restore", "--json", "1", "4", "10", "13"}, "restore", ""},
        // The restore's own backup: apply's state again.
        {{"undo", "--json", "last"}, "undo", "20270103-100000-3"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.args[0] + " " + step.args[2]);
        const Result r = f.Run(step.args);
        const Json doc = Parsed(r.out);
        ASSERT_EQ(Json::Type::Object, doc.type) << r.out;
        EXPECT_EQ(kHead, MemberNames(doc));
        EXPECT_EQ("quietlynx-cli", doc["tool"].text);
        EXPECT_EQ(f.env.version, doc["version"].text);
        EXPECT_EQ(step.command, doc["command"].text);
        EXPECT_EQ(f.who.computer, doc["computer"].text);
        EXPECT_EQ(f.who.user, doc["user"].text);
        EXPECT_EQ(f.who.time, doc["time"].text);
        if (*step.run) {
            EXPECT_EQ(step.run, doc["run"].text) << r.out;
        } else {
            EXPECT_TRUE(doc["run"].IsNull()) << r.out;
        }
        EXPECT_EQ(r.code, static_cast<int>(doc["exitCode"].number));
        EXPECT_EQ(Json::Type::Object, doc["recap"].type);
        ASSERT_EQ(Json::Type::Array, doc["ids"].type);
        ASSERT_FALSE(doc["ids"].items.empty());
        std::vector<std::string> ids;
        for (const Json& id : doc["ids"].items) ids.push_back(std::to_string(static_cast<int>(id["id"].number)));
        // One word for the state, meaning the same in every document: what
        // status reads once the command is done.
        const std::map<int, std::string> now = f.Effects(ids);
        for (const Json& id : doc["ids"].items) {
            const int n = static_cast<int>(id["id"].number);
            EXPECT_EQ(now.at(n), id["effect"].text) << n;
            for (const char* old : {"inEffect", "state", "before", "after"}) EXPECT_FALSE(id.Has(old)) << n << old;
        }
        ASSERT_EQ(Json::Type::Array, doc["changes"].type);
        for (const Json& c : doc["changes"].items) {
            EXPECT_EQ(kChange, MemberNames(c)) << c["call"].text;
            EXPECT_FALSE(c["ids"].items.empty()) << c["call"].text;
            for (const char* state : {"before", "after"}) {
                EXPECT_TRUE(c[state].IsNull() || !c[state]["kind"].text.empty()) << c["call"].text;
            }
            // A registry place names its root and key, a service its name.
            EXPECT_TRUE(!c["root"].IsNull() || !c["service"].IsNull() || c["before"].IsNull()) << c["call"].text;
        }
    }
}

// A refused command gives its error as the one document, whatever it is.
TEST(Envelope, ARefusedCommandGivesItsErrorAsTheDocument) {
    EnvelopeFixture f;
    f.admin = false;
    const std::vector<std::vector<std::string>> refused = {
        {"apply", "--json", "1"},
        {"plan", "--json", "undo", "last"},
        {"plan", "--json", "restore", "17"},
        {"status", "--json", "/json"},
    };
    for (const auto& args : refused) {
        const Result r = f.Run(args);
        const Json doc = Parsed(r.out);
        EXPECT_EQ(std::vector<std::string>{"error"}, MemberNames(doc)) << r.out;
        EXPECT_NE(0, r.code);
        EXPECT_EQ(r.code, static_cast<int>(doc["error"]["exitCode"].number)) << r.out;
        EXPECT_EQ(r.err, "quietlynx-cli: " + doc["error"]["message"].text + "\n") << r.out;
    }
}

// plan undo: what undo then does, call by call, with nothing changed or
// recorded before it; afterwards nothing is left to do.
TEST(PlanUndo, ShowsWhatUndoDoesAndChangesNothing) {
    EnvelopeFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4", "10"}).code);
    const std::string state = f.State();
    const std::set<std::string> records = Names(f.records.path);

    const Result text = f.Run({"plan", "undo", "last"});
    EXPECT_EQ(3, text.code) << text.out << text.err;
    EXPECT_EQ(0u, text.out.find("backup of 2027-01-03T10:00:00Z for ids 1 4 10\n1 Lizenzen nicht automatisch erwerben\n"
                                "  change: delete value HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                                "[SilentAcquisition]  (now: REG_BINARY 00)\n"))
        << text.out;
    EXPECT_NE(std::string::npos, text.out.find("  change: set start type of service wuauserv to 2 (automatic)  (now: 4 "
                                               "(disabled))\n"))
        << text.out;
    const Json plan = Parsed(f.Run({"plan", "--json", "undo", "20270103-100000-1"}).out);
    EXPECT_EQ(state, f.State());
    EXPECT_EQ(records, Names(f.records.path)) << "a preview records nothing";
    EXPECT_EQ((std::vector<int>{1, 4, 10}), plan["recap"]["pending"].Ints());

    const Json undo = Parsed(f.Run({"undo", "--json", "--no-restore-point", "last"}).out);
    auto calls = [](const Json& doc) {
        std::vector<std::string> out;
        for (const Json& c : doc["changes"].items) out.push_back(c["kind"].text + ": " + c["call"].text);
        return out;
    };
    EXPECT_EQ(calls(undo), calls(plan));
    EXPECT_FALSE(calls(plan).empty());

    // The first run's backup again: every place is as it recorded.
    const Result again = f.Run({"plan", "undo", "20270103-100000-1"});
    EXPECT_EQ(0, again.code) << again.out;
    EXPECT_EQ(std::string::npos, again.out.find("change: ")) << again.out;
}

// plan undo makes the checks undo makes, with undo's words.
TEST(PlanUndo, RefusesWhatUndoRefuses) {
    EnvelopeFixture f;
    const std::string unsigned_ = f.records.path + "/../plain-" + std::to_string(::getpid()) + ".txt";
    {
        std::FILE* out = std::fopen(unsigned_.c_str(), "wb");
        ASSERT_NE(nullptr, out);
        std::fputs("quietlynx-backup 4\r\n", out);
        std::fclose(out);
    }
    const std::vector<std::string> files = {"last", "20270103-100000-9", unsigned_,
                                            f.records.path + "/no-such-file.txt"};
    for (const std::string& file : files) {
        const Result plan = f.Run({"plan", "undo", file});
        const Result undo = f.Run({"undo", file});
        EXPECT_EQ(2, plan.code) << file << plan.err;
        EXPECT_EQ(undo.code, plan.code) << file;
        EXPECT_EQ(undo.err, plan.err) << file;
        EXPECT_TRUE(plan.out.empty()) << plan.out;
    }
    std::remove(unsigned_.c_str());

    // Another user's backup: refused, and shown with --force as undo --force
    // would put it back.
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1"}).code);
    f.who.user = "S-1-5-21-1-2-3-1004";
    const Result other = f.Run({"plan", "undo", "last"});
    EXPECT_EQ(2, other.code);
    EXPECT_NE(std::string::npos, other.err.find("made on computer \"TESTPC\" by user ")) << other.err;
    EXPECT_EQ(3, f.Run({"plan", "undo", "--force", "last"}).code);
}

// plan restore: the calls restore then makes, nothing changed or recorded;
// what cannot be undone is passed by, as restore passes it.
TEST(PlanRestore, ShowsWhatRestoreDoesAndChangesNothing) {
    EnvelopeFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4", "10"}).code);
    const std::string state = f.State();
    const std::set<std::string> records = Names(f.records.path);
    const Result text = f.Run({"plan", "restore", "1", "13"});
    EXPECT_EQ(3, text.code) << text.out << text.err;
    EXPECT_EQ("1 Lizenzen nicht automatisch erwerben\n"
              "  change: delete value HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
              "[SilentAcquisition]  (now: REG_BINARY 00)\n"
              "13 label 35\n"
              "  cannot be undone: nothing to do\n",
              text.out);
    const Result json = f.Run({"plan", "--json", "restore", "1", "4", "10", "13"});
    EXPECT_EQ(3, json.code);
    const Json plan = Parsed(json.out);
    EXPECT_EQ(state, f.State());
    EXPECT_EQ(records, Names(f.records.path)) << "a preview records nothing";
    EXPECT_EQ((std::vector<int>{1, 4, 10}), plan["recap"]["pending"].Ints());

    const Json restore = Parsed(f.Run({"restore", "--json", "--no-restore-point", "1", "4", "10", "13"}).out);
    auto calls = [](const Json& doc) {
        std::vector<std::string> out;
        for (const Json& c : doc["changes"].items) out.push_back(c["kind"].text + ": " + c["call"].text);
        return out;
    };
    EXPECT_EQ(calls(restore), calls(plan));
    const Result again = f.Run({"plan", "restore", "1", "4", "10", "13"});
    EXPECT_EQ(0, again.code) << again.out;
    EXPECT_EQ(std::string::npos, again.out.find("change: ")) << again.out;
}

}  // namespace
