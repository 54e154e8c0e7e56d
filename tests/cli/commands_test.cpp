// The changing commands against the in-memory platform: apply reports every
// call with its result and refusals as refused; a backup taken before apply
// lets undo put back every touched value, key, start type and running
// service exactly, on prepared and on random systems; restore prints the
// engine's message; bad arguments and bad backup files change nothing.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstring>

#include "cli/formats/backup_auth.h"
#include "cli/formats/backup_format.h"
#include "cli/formats/regedit_writer.h"
#include "cli/formats/text.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

class TempFile {
public:
    TempFile() {
        static int n = 0;
        // The process id keeps apart the runs of other build trees that
        // share the temporary folder at the same time.
        m_path = testing::TempDir() + "ql_cli_backup_" + std::to_string(::getpid()) + "_" +
                 std::to_string(++n) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(m_path.c_str());
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool ReadFile(const std::string& path, std::string* out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out->clear();
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out->append(buf, n);
    std::fclose(f);
    return true;
}

// The file without its last line, the authentication line.
std::string WithoutMac(const std::string& file) {
    const std::size_t at = file.rfind("\r\nmac ");
    return at == std::string::npos ? file : file.substr(0, at + 2);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::vector<std::string> Args(const std::string& command, const std::vector<TweakId>& ids,
                              const std::vector<std::string>& before = {}) {
    std::vector<std::string> a = {command};
    a.insert(a.end(), before.begin(), before.end());
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

std::string Whole(CliFixture& f) {
    return qltest::CanonicalRegistry(f.mem.registry.Dump()) + f.mem.services.Dump();
}

TEST(Apply, ReportsEachChangeWithItsResult) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->running = false;
    const Result r = f.Run({"apply", "1", "12", "13"});
    EXPECT_EQ(0, r.code) << r.err;
    const std::string expected =
        "apply 1: Lizenzen nicht automatisch erwerben\n"
        "apply 1: set HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition] "
        "REG_BINARY 00 -> 0 (ok)\n"
        "apply 12: label 26\n"
        "apply 12: set start type of service Schedule to 4 (disabled) -> 0 (ok)\n"
        "apply 12: already so: stop service Schedule (now: stopped)\n"
        "apply 13: label 35\n"
        "apply 1: now in effect\n"
        "apply 12: now in effect\n"
        "apply 13: does not apply: the tweak does nothing\n"
        "apply: changed 2 (1 12), already 0, not reached 0, n/a 1 (13)\n";
    EXPECT_EQ(expected, r.out);
    EXPECT_EQ("", r.err);
}

TEST(Apply, ARefusedChangeShowsAsRefusedAndEndsWithOne) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    // Without records: their backup could not read the service whole, and
    // the run would stop before its first change.
    f.env.records = nullptr;
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeySetValue);
    f.mem.services.Find("wuauserv")->refuseOpen = true;
    const Result r = f.Run({"apply", "4", "10", "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("apply 4: open key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\"
                                            "ErrorReporting for changing -> 5 (access denied), refused\n"))
        << r.out;
    // Both the start type change and the stop open the service.
    EXPECT_NE(std::string::npos, r.out.find("apply 10: open service wuauserv for changing -> 5 (access denied), refused\n"
                                            "apply 10: open service wuauserv for changing -> 5 (access denied), refused\n"))
        << r.out;
    // The others are still applied.
    EXPECT_NE(std::string::npos, r.out.find("[SilentAcquisition] REG_BINARY 00 -> 0 (ok)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("apply 4: not in effect afterwards: open key HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                                            "Microsoft\\PCHealth\\ErrorReporting for changing -> 5 (access denied)\n"
                                            "apply 10: not in effect afterwards: open service wuauserv for changing -> 5 "
                                            "(access denied)\n"
                                            "apply 1: now in effect\n"
                                            "apply: changed 1 (1), already 0, not reached 2 (4 10), n/a 0; 3 calls refused\n"))
        << r.out;
    EXPECT_EQ("quietlynx-cli: apply: not reached: 4 (open key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\"
              "ErrorReporting for changing -> 5 (access denied)); 10 (open service wuauserv for changing -> 5 (access "
              "denied))\n",
              r.err);
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport", &v));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 0, 0}), v.data);
}

TEST(Apply, AWriteTheStoreRefusesIsNotReportedAsDone) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.FailCall(ql::MemoryRegistry::Op::Set, 0, ql::kErrorAccessDenied);
    const Result r = f.Run({"apply", "21"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("apply 21: set HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                            "W32Time\\Parameters [Type] REG_SZ \"NoSync\" -> 5 (access denied), "
                                            "refused\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.err.find("apply: not reached: 21 (set ")) << r.err;
}

// Apply reaches the state an export gives: a write makes the keys its path
// lacks, one by one, and the run after it finds everything so. What apply
// deletes and finds missing is already so; without Messenger its start entry
// does not apply.
TEST(Apply, AWriteMakesTheKeysItsPathLacks) {
    CliFixture f;  // an empty registry
    const Result r = f.Run({"apply", "6", "14", "0"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("apply 6: create key HKEY_CURRENT_USER\\Software -> 0 (ok)\n"
                                            "apply 6: create key HKEY_CURRENT_USER\\Software\\Microsoft -> 0 (ok)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("apply 6: create key HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                            "CurrentVersion\\Webcheck -> 0 (ok)\n"
                                            "apply 6: set HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                            "CurrentVersion\\Webcheck [NoScheduledUpdates] REG_DWORD 0x00000001 (1) -> 0 "
                                            "(ok)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("apply: changed 1 (6), already 1 (0), not reached 0, n/a 1 (14)\n")) << r.out;
    EXPECT_EQ("", r.err);
    const Result again = f.Run({"apply", "6"});
    EXPECT_EQ(0, again.code);
    EXPECT_EQ(std::string::npos, again.out.find("create key")) << again.out;
    EXPECT_NE(std::string::npos, again.out.find("apply: changed 0, already 1 (6), not reached 0, n/a 0\n")) << again.out;
}

// Where the registry will not make a key, the write behind it is not made
// and the id is not reached.
TEST(Apply, AKeyTheRegistryWillNotMakeLeavesTheIdNotReached) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    qltest::RemoveTree(f.mem.registry, ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer");
    f.mem.registry.RefuseAccess(ql::kCurrentUser, "Software\\Microsoft", ql::kKeyCreateSubKey);
    const Result r = f.Run({"apply", "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("apply 1: open key HKEY_CURRENT_USER\\Software\\Microsoft for changing -> 5 "
                                            "(access denied), refused\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("[SilentAcquisition]")) << r.out;
    EXPECT_NE(std::string::npos, r.err.find("quietlynx-cli: apply: not reached: 1 (open key ")) << r.err;
}

TEST(Apply, AProgramThatCannotStartIsRefused) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.system.startSucceeds = false;
    const Result r = f.Run({"apply", "15"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("apply 15: start program \"C:\\WINDOWS\\system32\\RunDll32.exe\" with \"advpack.dll,"
                                            "LaunchINFSection C:\\WINDOWS\\INF\\msmsgs.inf,BLC.Remove\" in "
                                            "\"C:\\WINDOWS\", hidden -> 2 (not found), refused\n"
                                            "apply 15: wait 10000 ms\n"))
        << r.out;
}

// apply --backup, then undo: every touched thing as before.
// The one refusal a prepared system can hold: the Alexa key with a subkey
// of its own, which the platform does not delete.
bool OnlyTheAlexaKeyRefused(const std::string& report) {
    for (const std::string& l : qltest::LinesStartingWith(report, "apply ")) {
        if (l.find(", refused") != std::string::npos && l.find(": delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                                                                "Internet Explorer\\Extensions\\{c95fe080") ==
                                                            std::string::npos) {
            return false;
        }
    }
    return true;
}

void ExpectRoundTrip(CliFixture& f, const std::vector<TweakId>& ids, const std::string& what) {
    TempFile file;
    const std::string before = Whole(f);
    const Result apply = f.Run(Args("apply", ids, {"--backup", file.Path()}));
    ASSERT_TRUE(apply.code == 0 || (apply.code == 1 && OnlyTheAlexaKeyRefused(apply.err))) << what << "\n" << apply.err;
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << what << "\n" << undo.err;
    EXPECT_EQ(before, Whole(f)) << what << "\n--- apply\n" << apply.err << "--- undo\n" << undo.err;
}

TEST(Undo, PutsBackEveryTouchedThingOnPreparedSystems) {
    const std::vector<TweakId> all = qltest::AcceptedIds();
    {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        ExpectRoundTrip(f, all, "fresh XP, all ids");
    }
    {
        CliFixture f;
        ExpectRoundTrip(f, all, "empty system, all ids");
    }
    {
        // Values of other types and sizes where the tweaks write numbers.
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.mem.registry.Put(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport", 11,
                           {1, 2, 3, 4, 5, 6, 7, 8});
        f.mem.registry.Put(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", "SendUserGUID",
                           ql::kRegSz, {});
        f.mem.registry.Put(ql::kLocalMachine, "Software\\Microsoft\\Outlook Express", "Hide Messenger",
                           ql::kRegBinary, std::vector<std::uint8_t>(300, 0xAB));
        f.mem.registry.Put(ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue, 2, {'%', 'x', '%', 0});
        ExpectRoundTrip(f, {4, 2, 24, 14, 22}, "values of other types");
    }
    {
        // Services disabled and running, on demand and stopped, not installed.
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.mem.services.Install("wuauserv", ql::kServiceDisabled, true);
        f.mem.services.Install("Schedule", ql::kServiceDemandStart, false);
        f.mem.services.Uninstall("W32Time");
        ExpectRoundTrip(f, {10, 12, 11, 9, 25}, "services");
    }
    {
        // Chains partly there, with foreign values in them.
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.mem.registry.PutDword(ql::kCurrentUser, std::string(ql::catalog::kPschedBase) + "\\Group Policy Objects",
                                "Foreign", 1);
        f.mem.registry.CreatePath(ql::kUsers, std::string(ql::catalog::kOfficePolicyBaseDefault) + "\\Office");
        ExpectRoundTrip(f, {26, 27, 26}, "chains");
    }
}

TEST(Undo, PutsBackEveryTouchedThingOnRandomSystems) {
    const std::vector<TweakId> accepted = qltest::AcceptedIds();
    for (unsigned seed = 1; seed <= 60; ++seed) {
        CliFixture f;
        qltest::PrepareRandom(f.mem, seed);
        std::vector<TweakId> ids;
        unsigned x = seed * 2654435761u;
        const unsigned n = 1 + seed % 7;
        for (unsigned i = 0; i < n; ++i) {
            x = x * 1103515245u + 12345u;
            ids.push_back(accepted[(x >> 8) % accepted.size()]);
        }
        ExpectRoundTrip(f, ids, "seed " + std::to_string(seed));
    }
}

TEST(Undo, RecreatesADeletedKeyWithAllItsValues) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "0"}).code);
    ASSERT_FALSE(f.mem.registry.KeyExists(ql::kLocalMachine, ql::catalog::kAlexaKey));
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    EXPECT_NE(std::string::npos, undo.out.find("undo: create key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet "
                                               "Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a} -> 0 (ok)\n"))
        << undo.out;
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, ql::catalog::kAlexaKey, "Script", &v));
    EXPECT_EQ(std::string("C:\\alexa\\script.htm", 20), std::string(v.data.begin(), v.data.end()).substr(0, 20));
    EXPECT_TRUE(f.mem.registry.Get(ql::kLocalMachine, ql::catalog::kAlexaKey, "ButtonText", nullptr));
}

TEST(Undo, LeavesAKeyItCreatedWhenSomethingElseIsInItNow) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "26"}).code);
    const std::string psched = ql::catalog::kPschedKeyLocal;
    f.mem.registry.PutDword(ql::kCurrentUser, psched, "Added", 1);
    const Result undo = f.Run({"undo", file.Path()});
    // The keys stay, so 26 is not back as recorded.
    EXPECT_EQ(1, undo.code) << undo.err;
    EXPECT_NE(std::string::npos, undo.out.find("undo: changed 0, already 0, not reached 1 (26), n/a 0\n")) << undo.out;
    EXPECT_TRUE(f.mem.registry.KeyExists(ql::kCurrentUser, psched));
    EXPECT_FALSE(f.mem.registry.Get(ql::kCurrentUser, psched, "NonBestEffortLimit", nullptr));
    EXPECT_TRUE(f.mem.registry.Get(ql::kCurrentUser, psched, "Added", nullptr));
    EXPECT_NE(std::string::npos, undo.err.find("\\Psched was absent but is left in place: it holds 1 values and 0 "
                                               "subkeys\n"))
        << undo.err;
}

TEST(Undo, StartsWhatRanAndSetsStartTypesBack) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Install("Schedule", ql::kServiceDemandStart, false);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "10", "12"}).code);
    ASSERT_FALSE(f.mem.services.Find("wuauserv")->running);
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    const std::string expected =
        "undo: backup of 2026-12-18T19:04:05Z for ids 10 12\n"
        "undo: set start type of service wuauserv to 2 (automatic) -> 0 (ok)\n"
        "undo: start service wuauserv -> 0 (ok)\n"
        "undo: set start type of service Schedule to 3 (on demand) -> 0 (ok)\n"
        "undo 10: back as recorded (1 place)\n"
        "undo 12: back as recorded (1 place)\n"
        "undo: changed 2 (10 12), already 0, not reached 0, n/a 0\n";
    EXPECT_EQ(expected, undo.out);
    EXPECT_TRUE(f.mem.services.Find("wuauserv")->running);
    EXPECT_EQ(ql::kServiceAutoStart, f.mem.services.Find("wuauserv")->startType);
    EXPECT_FALSE(f.mem.services.Find("Schedule")->running);
}

TEST(Undo, ASecondUndoFindsEverythingAsRecordedAndChangesNothing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    // The programs of 15 and 16 start but do nothing here: those two are not reached.
    ASSERT_EQ(1, f.Run(Args("apply", qltest::AcceptedIds(), {"--backup", file.Path()})).code);
    ASSERT_EQ(0, f.Run({"undo", file.Path()}).code);
    f.mem.registry.ClearLog();
    f.mem.services.ClearLog();
    const Result again = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(f.mem.registry.Log().empty());
    for (const std::string& l : f.mem.services.Log()) {
        EXPECT_TRUE(l.compare(0, 7, "change ") != 0 && l.compare(0, 6, "start ") != 0) << l;
    }
    EXPECT_EQ(std::string::npos, again.out.find(" -> ")) << again.out;
    EXPECT_NE(std::string::npos, again.out.find("undo: what this program step did cannot be undone: start program "
                                                "\"C:\\WINDOWS\\system32\\RunDll32.exe\""))
        << again.out;
}

TEST(Undo, ARefusedUndoStepIsReportedAndEndsWithOne) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "4"}).code);
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeySetValue);
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(1, undo.code);
    EXPECT_NE(std::string::npos, undo.out.find("-> 5 (access denied), refused\n")) << undo.out;
    EXPECT_NE(std::string::npos, undo.out.find("undo: changed 0, already 0, not reached 1 (4), n/a 0; 1 call refused\n")) << undo.out;
    EXPECT_EQ("quietlynx-cli: undo: not reached: 4 (value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\"
              "ErrorReporting [DoReport] is REG_DWORD 0x00000000 (0), recorded REG_DWORD 0x00000001 (1))\n",
              undo.err);
}

TEST(Undo, DamagedForeignOrMissingBackupsChangeNothing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1", "4", "10", "26"}).code);
    std::string signedGood;
    ASSERT_TRUE(ReadFile(file.Path(), &signedGood));
    // Damage as the parser sees it: each file signed again, as if apply had
    // written it so (authentication itself is tested below).
    const std::string good = WithoutMac(signedGood);
    const std::string after = Whole(f);
    const std::size_t cut = good.find("value HKEY_LOCAL_MACHINE");
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        // Cut short, the file's authentication line is cut first.
        {"cut short", signedGood.substr(0, signedGood.size() - 30), "its authentication line is not"},
        {"cut short by a line", good, "carries no authentication line"},
        {"one byte changed", f.Signed(good.substr(0, cut) + "valuE" + good.substr(cut + 5)), "damaged backup file: line"},
        {"a hex digit changed",
         f.Signed(good.substr(0, good.find(" 01000000")) + " 01000001" + good.substr(good.find(" 01000000") + 9)),
         "checksum mismatch"},
        {"a registry file", f.Signed("REGEDIT4\r\n\r\n"), "not a quietlynx backup file"},
        {"a registry file, unsigned", "REGEDIT4\r\n\r\n", "carries no authentication line"},
        {"empty", "", "carries no authentication line"},
    };
    for (const Case& c : cases) {
        TempFile bad;
        ASSERT_TRUE(WriteFile(bad.Path(), c.text));
        f.mem.registry.ClearLog();
        f.mem.services.ClearLog();
        const Result r = f.Run({"undo", bad.Path()});
        EXPECT_EQ(2, r.code) << c.what;
        EXPECT_EQ(0u, r.err.find("quietlynx-cli: " + bad.Path() + ": ")) << c.what << ": " << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.what << ": " << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.what << ": " << r.err;
        EXPECT_TRUE(f.mem.registry.Log().empty()) << c.what;
        EXPECT_EQ(after, Whole(f)) << c.what;
    }
    const Result missing = f.Run({"undo", file.Path() + ".none"});
    EXPECT_EQ(2, missing.code);
    EXPECT_EQ("quietlynx-cli: cannot read backup file " + file.Path() + ".none\n", missing.err);
}

// The end line made to fit the lines before it again, as whoever can write
// the file can do.
std::string RefitEnd(const std::string& body) {
    const std::size_t endAt = body.rfind("\r\nend ") + 2;
    const std::string lines = body.substr(0, endAt);
    std::string lf;
    unsigned entries = 0;
    std::size_t at = 0;
    while (at < lines.size()) {
        const std::size_t nl = lines.find("\r\n", at);
        const std::string line = lines.substr(at, nl - at);
        for (const char* kind : {"key ", "value ", "service "}) {
            if (line.compare(0, std::strlen(kind), kind) == 0) ++entries;
        }
        lf += line + "\n";
        at = nl + 2;
    }
    char end[40];
    std::snprintf(end, sizeof end, "end %u %08lx\r\n", entries, static_cast<unsigned long>(qlcli::Crc32(lf)));
    return lines + end;
}

// Only a file that this computer's backup key signed is taken: one written
// by someone else, the program's own file changed afterwards (its line
// copied or not), one signed with another computer's key, or one whose key
// is gone or cannot be trusted, is refused before anything changes,
// --force or not.
TEST(Undo, OnlyAFileSignedWithThisComputersKeyIsTaken) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string before = Whole(f);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "14", "0"}).code);
    ASSERT_EQ(1, f.backupKey.made);
    std::string genuine;
    ASSERT_TRUE(ReadFile(file.Path(), &genuine));
    const std::string body = WithoutMac(genuine);
    const std::string macLine = genuine.substr(body.size());
    ASSERT_EQ(0u, macLine.find("mac hmac-sha256 ")) << genuine;
    // The attack: Messenger's start entry recorded as a command of the
    // attacker's choosing, the end line made to fit again.
    std::string forgedBody = body;
    const std::size_t msmsgs = forgedBody.find("\"MSMSGS\" present 1 ");
    ASSERT_NE(std::string::npos, msmsgs) << body;
    const std::size_t data = msmsgs + std::string("\"MSMSGS\" present 1 ").size();
    const std::size_t dataEnd = forgedBody.find(' ', data);
    std::string command;
    for (char c : std::string("%COMSPEC% /c calc.exe")) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02x00", static_cast<unsigned char>(c));
        command += hex;
    }
    forgedBody.replace(data, dataEnd - data, command + "0000");
    forgedBody = RefitEnd(forgedBody);
    qlcli::Backup parsed;
    std::string error;
    ASSERT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(forgedBody, &parsed, &error)) << error;
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"a forged file without the line", forgedBody, "it carries no authentication line"},
        {"the genuine line copied onto a changed file", forgedBody + macLine, "its authentication does not match"},
        {"the genuine file with its line removed", body, "it carries no authentication line"},
        {"signed with another computer's key", qlcli::SignBackup(body, std::string(32, '\x01')),
         "its authentication does not match"},
    };
    const std::string after = Whole(f);
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (force ? " (--force)" : ""));
            TempFile bad;
            ASSERT_TRUE(WriteFile(bad.Path(), c.text));
            f.mem.registry.ClearLog();
            const Result r = force ? f.Run({"undo", "--force", bad.Path()}) : f.Run({"undo", bad.Path()});
            EXPECT_EQ(2, r.code);
            EXPECT_EQ(0u, r.err.find("quietlynx-cli: " + bad.Path() + ": refused: " + c.reason)) << r.err;
            EXPECT_NE(std::string::npos, r.err.find("; nothing was changed\n")) << r.err;
            EXPECT_TRUE(f.mem.registry.Log().empty());
            EXPECT_EQ(after, Whole(f));
        }
    }
    // The key's state: gone, or one that others could read.
    for (const char* refusal : {"there is no backup key on this computer",
                                "the backup key's permissions let others than administrators read or change it"}) {
        SCOPED_TRACE(refusal);
        f.backupKey.refusal = refusal;
        const Result r = f.Run({"undo", file.Path()});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ("quietlynx-cli: " + file.Path() + ": refused: its authentication cannot be checked: " + refusal +
                      "; nothing was changed\n",
                  r.err);
        EXPECT_EQ(after, Whole(f));
    }
    f.backupKey.refusal.clear();
    // The genuine file, untouched, is taken; the key was made once.
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    EXPECT_EQ(before, Whole(f));
    EXPECT_EQ(1, f.backupKey.made);
}

// A backup cannot be signed: apply stops before its first change and
// leaves no file.
TEST(ApplyBackup, WithoutABackupKeyNothingIsWrittenOrChanged) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.backupKey.refusal = "the backup key cannot be made (code 5)";
    TempFile file;
    const std::string before = Whole(f);
    const Result r = f.Run({"apply", "--backup", file.Path(), "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("quietlynx-cli: cannot sign the backup: the backup key cannot be made (code 5); no backup written, "
              "nothing was changed\n",
              r.err);
    EXPECT_EQ(before, Whole(f));
    std::string text;
    EXPECT_FALSE(ReadFile(file.Path(), &text));
}

// Replaces the entries of a good backup (everything after its effects line)
// and makes its end line fit again, as whoever can write the file can.
std::string Forged(const std::string& good, const std::vector<std::string>& entries) {
    std::string head;
    std::size_t at = 0;
    for (;;) {
        const std::size_t nl = good.find("\r\n", at);
        const std::string line = good.substr(at, nl - at);
        if (line.compare(0, 8, "effects ") == 0) {
            head += line + "\r\n";
            break;
        }
        head += line + "\r\n";
        at = nl + 2;
    }
    std::string text = head;
    for (const std::string& e : entries) text += e + "\r\n";
    std::string lf;
    for (char c : text) {
        if (c != '\r') lf += c;
    }
    char end[40];
    std::snprintf(end, sizeof end, "end %u %08lx\r\n", static_cast<unsigned>(entries.size()),
                  static_cast<unsigned long>(qlcli::Crc32(lf)));
    return text + end;
}

TEST(Undo, AForgedEntryRefusesTheWholeFileNamingItsLine) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1"}).code);
    std::string good;
    ASSERT_TRUE(ReadFile(file.Path(), &good));
    const std::string ifeo = "SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Image File Execution Options\\\\sethc.exe";
    const std::string forged = Forged(WithoutMac(good), {
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\MediaPlayer\\\\Preferences\" \"SilentAcquisition\" absent then "
        "present 3 00",
        "value HKEY_LOCAL_MACHINE \"" + ifeo + "\" \"Debugger\" present 1 63003a005c0078002e00650078006500000000 then absent",
        "service \"wuauserv\" present 2 running then 4",
    });
    TempFile bad;
    // Signed, as if this computer's key had been stolen: what apply does not
    // touch is still refused.
    ASSERT_TRUE(WriteFile(bad.Path(), f.Signed(forged)));
    qlcli::Backup parsed;
    std::string error;
    ASSERT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(forged, &parsed, &error)) << error;
    const std::string before = Whole(f);
    f.mem.registry.ClearLog();
    const Result r = f.Run({"undo", bad.Path()});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("quietlynx-cli: " + bad.Path() + ": line 11: value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\"
              "CurrentVersion\\Image File Execution Options\\sethc.exe [Debugger] is nothing that applying 1 changes; "
              "nothing was changed\n",
              r.err);
    EXPECT_TRUE(f.mem.registry.Log().empty());
    EXPECT_EQ(before, Whole(f));
}

// Whatever a backup's texts or a file name hold, each message stays one
// line: a line break in a name cannot forge a report line.
TEST(Undo, NamesInAFileCannotForgeALine) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1"}).code);
    std::string good;
    ASSERT_TRUE(ReadFile(file.Path(), &good));
    const std::string forgedLine = "\\x0aundo 1: back as recorded (1 place)\\x0d\\x0a";
    struct Case {
        const char* what;
        std::string entry;
        const char* shown;
    };
    const Case cases[] = {
        {"a value name", "value HKEY_CURRENT_USER \"Software\" \"x" + forgedLine + "\" absent then present 4 00000000",
         "value HKEY_CURRENT_USER\\Software [x\\nundo 1: back as recorded (1 place)\\r\\n]"},
        {"a key path", "key HKEY_CURRENT_USER \"Software\\\\x" + forgedLine + "\" absent then present",
         "key HKEY_CURRENT_USER\\Software\\x\\nundo 1: back as recorded (1 place)\\r\\n is nothing"},
        {"a service name", "service \"x" + forgedLine + "\" absent",
         "service x\\nundo 1: back as recorded (1 place)\\r\\n is nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFile bad;
        ASSERT_TRUE(WriteFile(bad.Path(), f.Signed(Forged(WithoutMac(good), {c.entry}))));
        const Result r = f.Run({"undo", bad.Path()});
        EXPECT_EQ(2, r.code);
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.shown)) << r.err;
        EXPECT_EQ("", r.out);
    }
    const Result named = f.Run({"undo", file.Path() + "\nundo: changed 1"});
    EXPECT_EQ(2, named.code);
    EXPECT_EQ("quietlynx-cli: cannot read backup file " + file.Path() + "\\nundo: changed 1\n", named.err);
}

TEST(Undo, ABackupFromAnotherComputerOrUserNeedsForce) {
    for (const char* who : {"computer", "user"}) {
        SCOPED_TRACE(who);
        CliFixture f;
        qltest::PrepareXp(f.mem);
        TempFile file;
        const std::string before = Whole(f);
        ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "4", "10"}).code);
        const std::string after = Whole(f);
        (std::string(who) == "computer" ? f.who.computer : f.who.user) = "OTHER";
        const Result refused = f.Run({"undo", file.Path()});
        EXPECT_EQ(2, refused.code);
        EXPECT_NE(std::string::npos, refused.err.find("made on computer \"TESTPC\" by user S-1-5-21-")) << refused.err;
        EXPECT_NE(std::string::npos, refused.err.find("(--force undoes it all the same)\n")) << refused.err;
        EXPECT_EQ(after, Whole(f));
        const Result forced = f.Run({"undo", "--force", file.Path()});
        EXPECT_EQ(0, forced.code) << forced.err;
        EXPECT_EQ(before, Whole(f));
    }
}

// A place someone else changed after apply is left with both values shown;
// the rest is put back; --force puts it back too.
TEST(Undo, APlaceChangedSinceIsLeftAndReportedUnlessForced) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    const std::string before = Whole(f);
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "4", "5", "10"}).code);
    const std::string key = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
    f.mem.registry.PutDword(ql::kLocalMachine, key, "DoReport", 7);
    f.mem.services.Find("wuauserv")->startType = ql::kServiceDemandStart;
    const Result r = f.Run({"undo", file.Path()});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("undo: HKEY_LOCAL_MACHINE\\" + key + " [DoReport] was changed since the backup "
                                            "and is left as it is: now REG_DWORD 0x00000007 (7); recorded REG_DWORD "
                                            "0x00000001 (1); apply wrote REG_DWORD 0x00000000 (0) (--force puts it back)\n"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("undo: the start type of service wuauserv was changed since the backup and is "
                                            "left as it is: now 3 (on demand); recorded 2 (automatic); apply wrote 4 "
                                            "(disabled)"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("quietlynx-cli: 2 places were changed since the backup and left as they are; "
                                            "--force puts them back\n"))
        << r.err;
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, key, "DoReport", &v));
    EXPECT_EQ(7, v.data[0]);
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, key, "ShowUI", &v));
    EXPECT_EQ(1, v.data[0]);  // not changed since: put back
    const Result forced = f.Run({"undo", "--force", file.Path()});
    EXPECT_EQ(0, forced.code) << forced.err;
    EXPECT_EQ(before, Whole(f));
}

// After undo each id says whether it is as before: what a program step did
// cannot be put back, so an id whose program took effect is not back; the
// backup records whether each id was in effect before apply, and a file of
// the previous version, which does not, counts an id in effect as not back.
TEST(Undo, EachIdIsReadAgainAgainstItsStateBeforeApply) {
    struct Case {
        const char* what;
        TweakId id;
        bool inEffectBefore;  // the Messenger server key gone before apply
        bool programWorks;
        bool oldFile;
        int code;
        const char* line;
    };
    const Case cases[] = {
        {"the program removed it", 15, false, true, false, 1,
         "undo 15: not back: what its program step did cannot be undone: the tweak is in effect, and was not "
         "before\n"},
        {"the program did nothing", 15, false, false, false, 0, "undo 15: as before, nothing recorded to put back\n"},
        {"gone before apply", 15, true, false, false, 0, "undo 15: as before, nothing recorded to put back\n"},
        {"an old file, gone before apply", 15, true, false, true, 1,
         "undo 15: not back: what its program step did cannot be undone: the tweak is in effect (the backup does "
         "not say whether it was before)\n"},
        {"an old file, registry only", 4, false, false, true, 0, "undo 4: back as recorded (1 place)\n"},
        {"no action", 13, false, false, false, 0, "undo 13: does not apply: the tweak does nothing\n"},
    };
    for (const Case& c : cases) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        if (c.inEffectBefore) f.mem.registry.DeleteKey(ql::kClassesRoot, ql::catalog::kMessengerServerKey);
        if (c.programWorks) {
            f.mem.system.onStart = [&f](const ql::MemorySystem::Start&) {
                f.mem.registry.DeleteKey(ql::kClassesRoot, ql::catalog::kMessengerServerKey);
            };
        }
        TempFile file;
        f.Run({"apply", "--backup", file.Path(), std::to_string(c.id)});
        if (c.oldFile) {
            // As the previous version wrote it: no effects line.
            std::string text;
            ASSERT_TRUE(ReadFile(file.Path(), &text));
            text = WithoutMac(text);
            std::string body = text.substr(0, text.find("\r\nend ") + 2);
            body.replace(body.find("quietlynx-backup 4"), 18, "quietlynx-backup 2");
            const std::size_t effects = body.find("effects ");
            ASSERT_NE(std::string::npos, effects) << c.what;
            body.erase(effects, body.find("\r\n", effects) + 2 - effects);
            std::string lf;
            for (char ch : body) {
                if (ch != '\r') lf += ch;
            }
            const std::string end = text.substr(text.find("\r\nend ") + 2);
            char line[40];
            std::snprintf(line, sizeof line, "%08lx\r\n", static_cast<unsigned long>(qlcli::Crc32(lf)));
            ASSERT_TRUE(WriteFile(file.Path(), f.Signed(body + end.substr(0, end.size() - 10) + line))) << c.what;
        }
        const Result undo = f.Run({"undo", file.Path()});
        EXPECT_EQ(c.code, undo.code) << c.what << "\n" << undo.out << undo.err;
        EXPECT_NE(std::string::npos, undo.out.find(c.line)) << c.what << "\n" << undo.out;
        if (c.code != 0) {
            EXPECT_NE(std::string::npos, undo.out.find(", not reached 1 (" + std::to_string(c.id) + "), ")) << undo.out;
            EXPECT_EQ(0u, undo.err.find("quietlynx-cli: undo: not reached: " + std::to_string(c.id) + " (")) << undo.err;
        }
    }
}

TEST(Undo, AFileOverAMebibyteIsRefusedUnread) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile big;
    ASSERT_TRUE(WriteFile(big.Path(), "quietlynx-backup 2\r\n" + std::string(1024 * 1024, '#')));
    const std::string before = Whole(f);
    const Result r = f.Run({"undo", big.Path()});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("quietlynx-cli: " + big.Path() + ": larger than 1024 KiB, no backup is that large; nothing was changed\n",
              r.err);
    EXPECT_EQ(before, Whole(f));
}

// A disk that fills up while the backup is written: the file limit of the
// process stands in for it (the write fails as on a full disk). No file is
// left to block the name, and nothing changes.
TEST(ApplyBackup, ABackupThatCannotBeWrittenWholeLeavesNoFile) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    const std::string before = Whole(f);
    struct rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
    const auto handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const Result r = f.Run({"apply", "--backup", file.Path(), "1", "4", "10"});
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("quietlynx-cli: cannot write backup file " + file.Path() + "; nothing was changed\n", r.err);
    EXPECT_NE(0, access(file.Path().c_str(), F_OK)) << "a partial backup was left";
    EXPECT_EQ(before, Whole(f));
    // The name is free: the next try, with room, works.
    EXPECT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1", "4", "10"}).code);
}

TEST(ApplyBackup, AnExistingFileIsNotOverwrittenAndNothingChanges) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_TRUE(WriteFile(file.Path(), "precious"));
    const std::string before = Whole(f);
    const Result r = f.Run({"apply", "--backup", file.Path(), "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("exists already")) << r.err;
    EXPECT_EQ(before, Whole(f));
    std::string text;
    ASSERT_TRUE(ReadFile(file.Path(), &text));
    EXPECT_EQ("precious", text);
}

TEST(ApplyBackup, AStateThatCannotBeReadStopsBeforeAnyChange) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->refuseOpen = true;
    TempFile file;
    const std::string before = Whole(f);
    const Result r = f.Run({"apply", "--backup", file.Path(), "1", "12"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("quietlynx-cli: cannot read the configuration of service Schedule whole: 5 (access denied); "
              "no backup written, nothing was changed\n",
              r.err);
    EXPECT_EQ(before, Whole(f));
    std::string none;
    EXPECT_FALSE(ReadFile(file.Path(), &none));
}

// A configuration too large for the engine's fixed buffer is read with the
// size the manager names: the backup holds it, and undo starts the service
// that apply stopped.
TEST(ApplyBackup, AServiceWithALargeConfigurationIsRecordedWhole) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->binaryPath = "C:\\svc.exe " + std::string(1100, 'x');
    TempFile file;
    const std::string before = Whole(f);
    f.Run({"apply", "--backup", file.Path(), "12"});
    ASSERT_FALSE(f.mem.services.Find("Schedule")->running);
    std::string text;
    ASSERT_TRUE(ReadFile(file.Path(), &text));
    EXPECT_NE(std::string::npos, text.find("service \"Schedule\" present 2 running then 2\r\n")) << text;
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    EXPECT_EQ(before, Whole(f));
}

TEST(ApplyBackup, RecordsWhatTheTweaksTouchBeforeTheyTouchIt) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->running = false;
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1", "14", "0", "12", "1"}).code);
    std::string text;
    ASSERT_TRUE(ReadFile(file.Path(), &text));
    qlcli::Backup b;
    std::string error;
    ASSERT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(WithoutMac(text), &b, &error)) << error;
    EXPECT_EQ((std::vector<TweakId>{1, 14, 0, 12, 1}), b.ids);
    std::vector<std::string> lines;
    for (const auto& l : qltest::LinesStartingWith(text, "value ")) lines.push_back("value " + l);
    for (const auto& l : qltest::LinesStartingWith(text, "key ")) lines.push_back("key " + l);
    for (const auto& l : qltest::LinesStartingWith(text, "service ")) lines.push_back("service " + l);
    // Texts as the wide calls store them (UTF-16LE), and the state apply leaves.
    const std::vector<std::string> expected = {
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\MediaPlayer\\\\Preferences\" \"SilentAcquisition\" absent "
        "then present 3 00\r",
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\" \"MSMSGS\" present 1 "
        "220043003a005c00500072006f006700720061006d006d0065005c004d0065007300730065006e006700650072005c006d0073006d"
        "007300670073002e00650078006500220020002f006200610063006b00670072006f0075006e0064000000 then absent\r",
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" \"Script\" present 1 "
        "43003a005c0061006c006500780061005c007300630072006900700074002e00680074006d000000 then absent\r",
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" \"ButtonText\" present 1 41006c006500780061000000 then absent\r",
        "key HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" present then absent\r",
        "service \"Schedule\" present 2 stopped then 4\r",
    };
    EXPECT_EQ(expected, lines);
}

// Without Messenger its start entry has no default to put back, and what
// tweak 0 deleted cannot come back: restore does not apply to either, says
// so, and shows no message.
TEST(Restore, PassesByWhatItCannotPutBack) {
    CliFixture f;  // no Messenger
    const Result r = f.Run({"restore", "14", "0"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("", r.err);
    EXPECT_EQ("restore 14: label 20\n"
              "restore 0: label 27\n"
              "restore 14: does not apply: Messenger is not installed\n"
              "restore 0: cannot be undone: nothing to do\n"
              "restore: changed 0, already 0, not reached 0, n/a 2 (14 0)\n",
              r.out);
    EXPECT_TRUE(f.mem.prompts.shown.empty());
    EXPECT_FALSE(f.mem.registry.KeyExists(ql::kCurrentUser, ql::catalog::kRunKey));
}

TEST(Restore, PutsTheDefaultsBackAndReportsEachCall) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    ASSERT_EQ(0, f.Run({"apply", "21", "10", "14"}).code);
    const Result r = f.Run({"restore", "21", "10", "14"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("restore 21: set HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                            "W32Time\\Parameters [Type] REG_SZ \"Ntp\" -> 0 (ok)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("restore 10: set start type of service wuauserv to 2 (automatic) -> 0 (ok)\n"
                                            "restore 10: start service wuauserv -> 0 (ok)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("restore: changed 3 (21 10 14), already 0, not reached 0, n/a 0\n")) << r.out;
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue, &v));
    EXPECT_EQ(128u, v.data.size());
}

TEST(Restore, ARefusalEndsWithOne) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.RefuseManager(true);
    const Result r = f.Run({"restore", "9"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.out.find("restore 9: open the service manager -> 5 (access denied), refused\n"))
        << r.out;
    // Unreadable is not the default.
    EXPECT_EQ("quietlynx-cli: restore: not reached: 9 (open the service manager -> 5 (access denied))\n", r.err);
}

TEST(Export, WritesTheRegistryFileOfThePlan) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const Result r = f.Run({"export", "--here", "1", "14", "0", "26", "10", "13", "21"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("", r.err);
    const std::string gpo = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects";
    const std::string expected =
        "REGEDIT4\r\n"
        "\r\n"
        "; Quietlynx: the registry changes that \"apply 1 14 0 26 10 13 21\" makes on this system, in its order.\r\n"
        "; Changes the system would refuse, service and program steps stand as comments.\r\n"
        "\r\n"
        "; 1 Lizenzen nicht automatisch erwerben\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences]\r\n"
        "\"SilentAcquisition\"=hex:00\r\n"
        "\r\n"
        "; 14 label 20\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        "\"MSMSGS\"=-\r\n"
        "\r\n"
        "; 0 label 27\r\n"
        "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}]\r\n"
        "\r\n"
        "; 26 label 36\r\n"
        "[" + gpo + "]\r\n"
        "[" + gpo + "\\LocalMachine]\r\n"
        "[" + gpo + "\\LocalMachine\\Software]\r\n"
        "[" + gpo + "\\LocalMachine\\Software\\Policies]\r\n"
        "[" + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft]\r\n"
        "[" + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows]\r\n"
        "[" + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched]\r\n"
        "\"NonBestEffortLimit\"=dword:00000000\r\n"
        "\r\n"
        "; 10 Dienst f\xC3\xBCr automatische Updates deaktivieren\r\n"
        "; set start type of service wuauserv to 4 (disabled)\r\n"
        "; stop service wuauserv\r\n"
        "\r\n"
        "; 13 label 35\r\n"
        "; not accepted on the command line: skipped\r\n"
        "\r\n"
        "; 21 label 12\r\n"
        "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters]\r\n"
        "\"Type\"=\"NoSync\"\r\n";
    EXPECT_EQ(expected, r.out);
}

// The file carries what apply changes here, in its order: the keys a write's
// path lacks made as apply makes them; an id apply passes by here (27
// without Office XP) carries nothing.
TEST(Export, HereCarriesOnlyWhatApplyChanges) {
    CliFixture f;  // an empty registry
    const Result r = f.Run({"export", "--here", "6", "27"});
    EXPECT_EQ(0, r.code);
    const std::string expected =
        "; 6 label 10\r\n"
        "[HKEY_CURRENT_USER\\Software]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion]\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck]\r\n"
        "\"NoScheduledUpdates\"=dword:00000001\r\n"
        "\r\n"
        "; 27 label 37\r\n";
    const std::size_t at = r.out.find("; 6 label 10");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_EQ(expected, r.out.substr(at));
}

// What is already so is not in the file: plan and export --here agree.
TEST(Export, HereLeavesOutWhatIsAlreadySo) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1"}).code);
    const Result r = f.Run({"export", "--here", "1", "4"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(std::string::npos, r.out.find("SilentAcquisition")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\"DoReport\"=dword:00000000")) << r.out;
}

// The Alexa key with a subkey: the system refuses to delete it, apply leaves
// it, and the file must not delete it either (an import of "[-key]" would
// take the whole tree).
TEST(Export, HereAKeyTheSystemWillNotDeleteIsNotDeleted) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.CreatePath(ql::kLocalMachine, std::string(ql::catalog::kAlexaKey) + "\\Sub");
    const Result r = f.Run({"export", "--here", "0"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ(std::string::npos, r.out.find("[-")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("; not made here: delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\"
                                            "Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a} -> 5 "
                                            "(access denied)\r\n"))
        << r.out;
}

// Without --here the file is the state the ids set on any computer: the
// same lines whatever this computer holds (keys missing, values deleted
// already, services missing), every deletion written so that it does
// nothing where there is nothing to delete.
std::string RegistryLines(const std::string& reg) {
    std::string lines;
    for (const std::string& l : qlcli::SplitLines(reg)) {
        if (!l.empty() && l[0] != ';') lines += l + "\n";
    }
    return lines;
}

TEST(Export, TheDesiredStateIsTheSameOnEveryComputer) {
    std::vector<std::string> args = {"export"};
    for (TweakId id : qltest::AcceptedIds()) args.push_back(std::to_string(id));
    CliFixture xp;
    qltest::PrepareXp(xp.mem);
    const Result onXp = xp.Run(args);
    ASSERT_EQ(0, onXp.code) << onXp.err;
    const std::string lines = RegistryLines(onXp.out);
    for (const char* line : {
             "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n\"MSMSGS\"=-\n",
             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}]\n",
             // The copy 32-bit Internet Explorer reads on 64-bit Windows.
             "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a}]\n",
             "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck]\n"
             "\"NoScheduledUpdates\"=dword:00000001\n",
             "[HKEY_USERS\\.Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common]\n"
             "\"DWNeverUpload\"=dword:00000001\n",
         }) {
        EXPECT_NE(std::string::npos, lines.find(line)) << line << "\n" << onXp.out;
    }
    // The Alexa key and Messenger's entry gone, keys missing, services not
    // installed: the same lines.
    CliFixture empty;
    const Result onEmpty = empty.Run(args);
    ASSERT_EQ(0, onEmpty.code) << onEmpty.err;
    EXPECT_EQ(lines, RegistryLines(onEmpty.out));
    // Made on 64-bit Windows, where the registry has two views.
    CliFixture x64;
    qltest::PrepareXp64(x64.mem);
    const Result on64 = x64.Run(args);
    ASSERT_EQ(0, on64.code) << on64.err;
    EXPECT_EQ(lines, RegistryLines(on64.out));
    for (unsigned seed = 1; seed <= 20; ++seed) {
        CliFixture f;
        qltest::PrepareRandom(f.mem, seed);
        const Result r = f.Run(args);
        ASSERT_EQ(0, r.code) << seed << r.err;
        EXPECT_EQ(lines, RegistryLines(r.out)) << seed;
    }
}

TEST(Export, TheDesiredStateSaysWhatDependsOnTheComputer) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const Result r = f.Run({"export", "10", "16", "26", "27"});
    ASSERT_EQ(0, r.code) << r.err;
    for (const char* line : {
             "; 10 Dienst f\xC3\xBCr automatische Updates deaktivieren\r\n"
             "; set start type of service wuauserv to 4 (disabled) (not in a registry file: export --gpo carries it)\r\n"
             "; not in a registry file: stop service wuauserv\r\n",
             "; depends on the computer: apply deletes the account SUPPORT_388945a0 on Windows XP Professional only",
             "; depends on the computer: the status query also counts [NonBestEffortLimit] = 0 under "
             "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LokalMachine",
             "; depends on the computer: the values are read by Office XP; apply writes them whether or not",
         }) {
        EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
    }
    // A key section a later one makes anyway stands once.
    EXPECT_EQ(std::string::npos, r.out.find("[HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Office]")) << r.out;
    // The first run of a chain of keys creates them all; the file, imported,
    // does the same.
    EXPECT_NE(std::string::npos,
              r.out.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy "
                         "Objects\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched]\r\n"
                         "\"NonBestEffortLimit\"=dword:00000000\r\n"))
        << r.out;
}

TEST(Usage, BadArgumentsAreOneLineAndChangeNothing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string before = Whole(f);
    const std::vector<std::vector<std::string>> cases = {
        {}, {"frobnicate", "1"}, {"apply", "1", "99"}, {"apply", "x"}, {"apply"}, {"restore", "-3"},
        {"apply", "--backup"}, {"check", "--log", "f.log", "1"}, {"undo"}, {"export", "1", "2,3"},
    };
    for (const auto& args : cases) {
        f.mem.registry.ClearLog();
        f.mem.services.ClearLog();
        const Result r = f.Run(args);
        const std::string what = args.empty() ? "(nothing)" : args[0];
        EXPECT_EQ(2, r.code) << what;
        EXPECT_EQ(0u, r.err.find("quietlynx-cli: ")) << what << ": " << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << what << ": " << r.err;
        EXPECT_EQ("", r.out) << what;
        EXPECT_TRUE(f.mem.registry.Log().empty()) << what;
        EXPECT_TRUE(f.mem.services.Log().empty()) << what;
        EXPECT_EQ(before, Whole(f)) << what;
    }
    const Result help = f.Run({"help"});
    EXPECT_EQ(0, help.code);
    EXPECT_EQ(0u, help.out.find("usage: quietlynx-cli COMMAND")) << help.out;
}

}  // namespace
