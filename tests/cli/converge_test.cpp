// The companion converges: per id, on a fresh XP, with Office XP, after
// everything was applied and after everything was restored, check and plan
// agree; apply then check finds nothing left to do; and a second apply,
// restore or undo exits 0, reports "changed 0" and makes no changing call
// (counted where the calls arrive: the in-memory registry's, services' and
// system's own logs).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>

#include "cli/status.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

// The programs do what they are for, as on Windows.
void ProgramsWork(CliFixture& f) {
    f.mem.system.onStart = [&f](const ql::MemorySystem::Start& s) {
        if (s.parameters.find("/delete") != std::string::npos) f.mem.system.accounts.clear();
        if (s.parameters.find("BLC.Remove") != std::string::npos) {
            f.mem.registry.DeleteKey(ql::kClassesRoot, ql::catalog::kMessengerServerKey);
        }
    };
}

std::vector<std::string> Args(const std::string& command, const std::vector<TweakId>& ids) {
    std::vector<std::string> a = {command};
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

struct State {
    const char* name;
    std::function<void(CliFixture&)> prepare;
};

void FreshXp(CliFixture& f) { qltest::PrepareXp(f.mem); }

void WithOffice(CliFixture& f) {
    qltest::PrepareXp(f.mem);
    f.mem.registry.PutString(ql::kLocalMachine, ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue, "1");
}

void EverythingApplied(CliFixture& f) {
    WithOffice(f);
    ASSERT_EQ(0, f.Run(Args("apply", qltest::AcceptedIds())).code);
}

void EverythingRestored(CliFixture& f) {
    EverythingApplied(f);
    ASSERT_EQ(0, f.Run(Args("restore", qltest::AcceptedIds())).code);
}

const State kStates[] = {
    {"a fresh XP", FreshXp},
    {"a fresh XP with Office XP", WithOffice},
    {"everything applied", EverythingApplied},
    {"everything restored", EverythingRestored},
};

// The changing calls that reached the system since the logs were cleared.
std::vector<std::string> ChangingCalls(CliFixture& f) {
    std::vector<std::string> calls = f.mem.registry.Log();
    for (const std::string& s : f.mem.services.Log()) {
        if (s.compare(0, 6, "start ") == 0 || s.compare(0, 5, "stop ") == 0 || s.compare(0, 7, "change ") == 0) {
            calls.push_back(s);
        }
    }
    for (const auto& s : f.mem.system.starts) calls.push_back("start program " + s.file);
    for (std::uint32_t ms : f.mem.system.sleeps) calls.push_back("sleep " + std::to_string(ms));
    return calls;
}

void ClearLogs(CliFixture& f) {
    f.mem.registry.ClearLog();
    f.mem.services.ClearLog();
    f.mem.system.starts.clear();
    f.mem.system.sleeps.clear();
}

std::string LastLine(const std::string& text) {
    const std::size_t end = text.size() && text.back() == '\n' ? text.size() - 1 : text.size();
    const std::size_t start = text.rfind('\n', end ? end - 1 : 0);
    return text.substr(start == std::string::npos || start >= end ? 0 : start + 1, end - (start + 1));
}

// A second run of a converged command: exit 0, changed 0, no changing call.
void ExpectSecondRunChangesNothing(CliFixture& f, const std::vector<std::string>& args, const std::string& what) {
    ClearLogs(f);
    const Result r = f.Run(args);
    EXPECT_EQ(0, r.code) << what << "\n" << r.out << r.err;
    EXPECT_EQ(0u, LastLine(r.out).find(args[0] + ": changed 0, ")) << what << "\n" << r.out;
    EXPECT_EQ(std::vector<std::string>(), ChangingCalls(f)) << what << "\n" << r.out;
}

std::string TempName(const std::string& tag) {
    static int n = 0;
    return testing::TempDir() + "ql_converge_" + std::to_string(::getpid()) + "_" + std::to_string(++n) + "_" + tag;
}

TEST(Converge, EveryIdOnEveryBeforeState) {
    for (const State& state : kStates) {
        for (TweakId id : qlcli::CatalogIds()) {
            const std::string what = std::string(state.name) + ", id " + std::to_string(id);
            SCOPED_TRACE(what);
            CliFixture f;
            ProgramsWork(f);
            state.prepare(f);
            const std::vector<TweakId> ids{id};

            // check and plan give the same verdict.
            const Result check = f.Run(Args("check", ids));
            const Result plan = f.Run(Args("plan", ids));
            ASSERT_TRUE(check.code == 0 || check.code == 3) << check.out << check.err;
            EXPECT_EQ(check.code, plan.code) << "--- check\n" << check.out << "--- plan\n" << plan.out;

            // apply, then check finds nothing left; a second apply changes nothing.
            const Result apply = f.Run(Args("apply", ids));
            // apply passes 25 by, as the main program does: it converges
            // only where it is in effect already.
            const bool passedBy = id == 25 && check.code == 3;
            EXPECT_EQ(passedBy ? 1 : 0, apply.code) << apply.out << apply.err;
            if (!passedBy) {
                const Result after = f.Run(Args("check", ids));
                EXPECT_EQ(0, after.code) << after.out;
                ExpectSecondRunChangesNothing(f, Args("apply", ids), what + ", second apply");
            }

            // restore twice: the second changes nothing.
            const Result restore = f.Run(Args("restore", ids));
            EXPECT_EQ(0, restore.code) << restore.out << restore.err;
            ExpectSecondRunChangesNothing(f, Args("restore", ids), what + ", second restore");

            // apply with a backup, undo twice: the second changes nothing.
            const std::string file = TempName(std::to_string(id));
            std::remove(file.c_str());
            const Result backed = f.Run({"apply", "--backup", file, std::to_string(id)});
            EXPECT_EQ(passedBy ? 1 : 0, backed.code) << backed.out << backed.err;
            const Result undo = f.Run({"undo", file});
            // What a program step did cannot be undone.
            const bool program = (id == 15 || id == 16) && backed.out.find(": now in effect") != std::string::npos;
            EXPECT_EQ(program ? 1 : 0, undo.code) << undo.out << undo.err;
            if (!program) ExpectSecondRunChangesNothing(f, {"undo", file}, what + ", second undo");
            std::remove(file.c_str());
        }
    }
}

// The issue's own cases: a second apply after apply, and a second restore.
TEST(Converge, ASecondApplyAndRestoreLeaveEveryCallOut) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::vector<TweakId> ids{1, 2, 4, 6, 7, 10, 22};
    ASSERT_EQ(0, f.Run(Args("apply", ids)).code);
    const Result plan = f.Run(Args("plan", ids));
    EXPECT_EQ(0, plan.code) << plan.out;
    EXPECT_EQ(std::string::npos, plan.out.find("change: ")) << plan.out;
    EXPECT_NE(std::string::npos,
              plan.out.find("  already: set HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                            "[SilentAcquisition] REG_BINARY 00  (now: REG_BINARY 00)\n"))
        << plan.out;
    const Result json = f.Run({"plan", "--json", "1"});
    EXPECT_NE(std::string::npos, json.out.find("{\"ids\":[1],\"kind\":\"already\",\"call\":\"set ")) << json.out;
    EXPECT_EQ(std::string::npos, json.out.find("\"kind\":\"change\"")) << json.out;

    ClearLogs(f);
    const Result again = f.Run(Args("apply", ids));
    EXPECT_EQ(0, again.code) << again.out;
    EXPECT_EQ(std::string::npos, again.out.find(" -> ")) << again.out;
    EXPECT_NE(std::string::npos, again.out.find("apply 1: already so: set HKEY_CURRENT_USER\\Software\\Microsoft\\"
                                                "MediaPlayer\\Preferences [SilentAcquisition] REG_BINARY 00 (now: "
                                                "REG_BINARY 00)\n"))
        << again.out;
    EXPECT_EQ("apply: changed 0, already 7 (1 2 4 6 7 10 22), not reached 0, n/a 0", LastLine(again.out));
    EXPECT_EQ(std::vector<std::string>(), ChangingCalls(f));

    ASSERT_EQ(0, f.Run({"restore", "1", "4"}).code);
    const Result restore = f.Run({"restore", "1", "4"});
    EXPECT_EQ(0, restore.code) << restore.out << restore.err;
    EXPECT_NE(std::string::npos, restore.out.find("restore 1: already so: delete value HKEY_CURRENT_USER\\Software\\"
                                                  "Microsoft\\MediaPlayer\\Preferences [SilentAcquisition] (now: "
                                                  "absent)\n"))
        << restore.out;
    EXPECT_EQ("restore: changed 0, already 2 (1 4), not reached 0, n/a 0", LastLine(restore.out));
}

// Without Messenger, 15 is in effect: plan has nothing pending and apply
// neither starts the removal nor waits for it.
TEST(Converge, AProgramStepRunsOnlyWhileItsTweakIsNotInEffect) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.DeleteKey(ql::kClassesRoot, ql::catalog::kMessengerServerKey);
    f.mem.system.accounts.clear();
    EXPECT_EQ(0, f.Run({"check", "15", "16"}).code);
    const Result plan = f.Run({"plan", "15", "16"});
    EXPECT_EQ(0, plan.code) << plan.out;
    EXPECT_NE(std::string::npos, plan.out.find("  already: start program \"C:\\WINDOWS\\system32\\RunDll32.exe\"")) << plan.out;
    EXPECT_NE(std::string::npos, plan.out.find("  already: wait 10000 ms  (no program step to wait for)\n")) << plan.out;
    ClearLogs(f);
    const Result apply = f.Run({"apply", "15", "16"});
    EXPECT_EQ(0, apply.code) << apply.out << apply.err;
    EXPECT_EQ(std::vector<std::string>(), ChangingCalls(f)) << apply.out;
    EXPECT_EQ("apply: changed 0, already 2 (15 16), not reached 0, n/a 0", LastLine(apply.out));
}

}  // namespace

// One command reads each place once before its change: the backup's preview
// reads it, the walk reads what the preview read with the walk's own changes
// made over it (an id given twice is already so the second time), and the
// read-back reads every place once more for all ids together.
TEST(Converge, ApplyWithABackupReadsEachPlaceOnceBeforeAndOnceAfter) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string backup = TempName("once.txt");
    ClearLogs(f);
    const int opensBefore = f.mem.registry.Calls(ql::MemoryRegistry::Op::Open);
    const Result r = f.Run({"apply", "--backup", backup, "4", "4"});
    EXPECT_EQ(0, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, r.out.find("apply 4: already so: set HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                                            "PCHealth\\ErrorReporting [DoReport] REG_DWORD 0x00000000 (0)"))
        << r.out;
    EXPECT_EQ(std::vector<std::string>({"set HKLM\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport]"}),
              ChangingCalls(f));
    // The preview's open for its write (a write opens its key first and asks
    // for the keys above it only where the key is missing), which reads the
    // key, the engine's own open for its write, the read-back.
    EXPECT_EQ(3, f.mem.registry.Calls(ql::MemoryRegistry::Op::Open) - opensBefore) << r.out;
    std::remove(backup.c_str());
}
