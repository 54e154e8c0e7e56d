// The restore point around the changing commands: begun before their first
// changing call, ended after the last (cancelled where nothing changed),
// asked for not at all by a run with nothing to change, its outcome said once
// and written to the log, the run going on without one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

// The memory restore point, which also notes the system's state at each
// call: what was there when the point began is what it keeps.
class WatchingRestorePoint : public ql::MemoryRestorePoint {
public:
    explicit WatchingRestorePoint(const CliFixture& f) : m_f(f) {}
    ql::RestorePointAnswer Begin(const std::string& description) override {
        states.push_back(m_f.State());
        return MemoryRestorePoint::Begin(description);
    }
    ql::RestorePointAnswer End(std::int64_t sequence, bool nothingChanged) override {
        states.push_back(m_f.State());
        return MemoryRestorePoint::End(sequence, nothingChanged);
    }
    std::vector<std::string> states;

private:
    const CliFixture& m_f;
};

struct RestorePointFixture : CliFixture {
    RestorePointFixture() {
        qltest::PrepareXp(mem);
        env.restorePoint = &point;
    }
    WatchingRestorePoint point{*this};
};

ql::RestorePointAnswer Answer(bool available, bool made, long status, std::int64_t sequence) {
    ql::RestorePointAnswer a;
    a.available = available;
    a.made = made;
    a.status = status;
    a.sequence = sequence;
    return a;
}

std::string TempName(const std::string& tag) {
    static int n = 0;
    return testing::TempDir() + "ql_point_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "_" + tag;
}

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RestorePoint, BegunBeforeTheFirstChangeAndEndedAfterTheLast) {
    RestorePointFixture f;
    f.point.answers = {Answer(true, true, 0, 41), Answer(true, true, 0, 41)};
    const std::string before = f.State();
    const Result r = f.Run({"apply", "4"});
    ASSERT_EQ(0, r.code) << r.out << r.err;
    ASSERT_EQ(2u, f.point.calls.size());
    EXPECT_TRUE(f.point.calls[0].begin);
    EXPECT_EQ("Quietlynx: apply 4", f.point.calls[0].description);
    EXPECT_FALSE(f.point.calls[1].begin);
    EXPECT_EQ(41, f.point.calls[1].sequence);
    EXPECT_FALSE(f.point.calls[1].nothingChanged);
    // The point keeps the state before the change; it ends once the change is made.
    EXPECT_EQ(before, f.point.states[0]);
    EXPECT_NE(before, f.point.states[1]);
    EXPECT_EQ(f.State(), f.point.states[1]);
    EXPECT_NE(std::string::npos, r.out.find("apply: restore point 41 set\n")) << r.out;
}

// A run with nothing to change asks for no point; one whose changing call is
// refused has asked for one before the call, and keeps it: a refused call
// may have done part of its work.
TEST(RestorePoint, ARunThatChangesNothingLeavesNoPoint) {
    RestorePointFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    ASSERT_TRUE(f.point.calls.empty());
    const Result r = f.Run({"apply", "4"});
    ASSERT_EQ(0, r.code) << r.out << r.err;
    EXPECT_TRUE(f.point.calls.empty());
    EXPECT_EQ(std::string::npos, r.out.find("restore point")) << r.out;

    RestorePointFixture refused;
    refused.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting",
                                      ql::kKeySetValue);
    refused.point.answers = {Answer(true, true, 0, 7), Answer(true, true, 0, 7)};
    const Result none = refused.Run({"apply", "4"});
    EXPECT_EQ(1, none.code) << none.out;
    ASSERT_EQ(2u, refused.point.calls.size());
    EXPECT_TRUE(refused.point.calls[0].begin);
    EXPECT_FALSE(refused.point.calls[1].begin);
    EXPECT_FALSE(refused.point.calls[1].nothingChanged) << none.out;
    EXPECT_LT(none.out.find("apply: restore point 7 set\n"), none.out.find("for changing -> 5 (access denied)")) << none.out;
}

// Without a point the run goes on: one line says why, the changes are made.
TEST(RestorePoint, WithoutOneTheRunGoesOnAndSaysWhy) {
    struct Case {
        ql::RestorePointAnswer answer;
        const char* line;
    } const cases[] = {
        {Answer(true, false, ql::kErrorServiceDisabled, 0), "apply: no restore point: System Restore is off\n"},
        {Answer(false, false, 0, 0), "apply: no restore point: this system has no System Restore\n"},
        {Answer(true, false, 112, 0), "apply: no restore point: the system answered 112 (disk full)\n"},
        {Answer(true, false, 0, 0), "apply: no restore point: the system set none and gave no reason\n"},
    };
    for (const Case& c : cases) {
        RestorePointFixture f;
        f.point.answers = {c.answer};
        const std::string before = f.State();
        const Result r = f.Run({"apply", "4"});
        EXPECT_EQ(0, r.code) << c.line << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(c.line)) << r.out;
        EXPECT_NE(before, f.State()) << c.line;
        // No point begun, none to end.
        EXPECT_EQ(1u, f.point.calls.size()) << c.line;
    }
}

TEST(RestorePoint, RestoreAndUndoSetOneTooAndEachRunLogsItsOutcome) {
    RestorePointFixture f;
    const std::string backup = TempName("backup.txt");
    const std::string log = TempName("log.jsonl");
    f.point.answers = {Answer(true, false, ql::kErrorServiceDisabled, 0)};
    ASSERT_EQ(0, f.Run({"apply", "--backup", backup, "--log", log, "4"}).code);
    f.point.answers.clear();
    ASSERT_EQ(0, f.Run({"undo", "--log", log, backup}).code);
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    ASSERT_EQ(0, f.Run({"restore", "--log", log, "4"}).code);
    std::vector<std::string> begun;
    for (const auto& c : f.point.calls) {
        if (c.begin) begun.push_back(c.description);
    }
    EXPECT_EQ((std::vector<std::string>{"Quietlynx: apply 4", "Quietlynx: undo 4", "Quietlynx: restore 4"}), begun);
    const std::string text = ReadAll(log);
    // apply: refused, with the system's code; undo: made.
    EXPECT_NE(std::string::npos,
              text.find("\"command\":\"apply\",\"id\":4,\"ids\":[4],\"call\":\"set a restore point\",\"place\":null,"
                        "\"before\":null,\"after\":null,\"code\":1058"))
        << text;
    EXPECT_NE(std::string::npos, text.find("\"command\":\"undo\",\"id\":4,\"ids\":[4],\"call\":\"set a restore point\""))
        << text;
    EXPECT_NE(std::string::npos, text.find("\"call\":\"end the restore point\"")) << text;
    // The records folder's log holds it too, with the run's id.
    const std::string records = ReadAll(f.records.path + "/quietlynx-log.jsonl");
    EXPECT_NE(std::string::npos, records.find("\"call\":\"set a restore point\"")) << records;
    EXPECT_NE(std::string::npos, records.find("\"call\":\"end the restore point\"")) << records;
    std::remove(backup.c_str());
    std::remove(log.c_str());
}

}  // namespace
