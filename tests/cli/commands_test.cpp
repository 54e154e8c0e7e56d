// The changing commands against the in-memory platform: apply reports every
// call with its result and refusals as refused; a backup taken before apply
// lets undo put back every touched value, key, start type and running
// service exactly, on prepared and on random systems; restore prints the
// engine's message; bad arguments and bad backup files change nothing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "cli/backup_format.h"
#include "cli/file_io.h"
#include "cli/regedit_writer.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using clitest::CliFixture;
using clitest::Result;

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

std::vector<std::string> Args(const std::string& command, const std::vector<TweakId>& ids,
                              const std::vector<std::string>& before = {}) {
    std::vector<std::string> a = {command};
    a.insert(a.end(), before.begin(), before.end());
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

std::string Whole(CliFixture& f) {
    return clitest::CanonicalRegistry(f.mem.registry.Dump()) + f.mem.services.Dump();
}

TEST(Apply, ReportsEachChangeWithItsResult) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->running = false;
    const Result r = f.Run({"apply", "1", "12", "13"});
    EXPECT_EQ(0, r.code) << r.err;
    const std::string expected =
        "apply 1: Lizenzen nicht automatisch erwerben\n"
        "apply 1: set HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition] "
        "REG_BINARY 00 -> 0 (ok)\n"
        "apply 12: label 26\n"
        "apply 12: set start type of service Schedule to 4 (disabled) -> 0 (ok)\n"
        "apply 12: stop service Schedule -> 1062 (service not running)\n"
        "apply 13: label 35\n"
        "apply 13: not accepted on the command line: skipped\n";
    EXPECT_EQ(expected, r.err);
    EXPECT_EQ("", r.out);
}

TEST(Apply, ARefusedChangeShowsAsRefusedAndEndsWithOne) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeySetValue);
    f.mem.services.Find("wuauserv")->refuseOpen = true;
    const Result r = f.Run({"apply", "4", "10", "1"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("apply 4: open key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\"
                                            "ErrorReporting for changing -> 5 (access denied), refused\n"))
        << r.err;
    // Both the start type change and the stop open the service.
    EXPECT_NE(std::string::npos, r.err.find("apply 10: open service wuauserv -> 5 (access denied), refused\n"
                                            "apply 10: open service wuauserv -> 5 (access denied), refused\n"))
        << r.err;
    // The others are still applied.
    EXPECT_NE(std::string::npos, r.err.find("[SilentAcquisition] REG_BINARY 00 -> 0 (ok)\n")) << r.err;
    const std::string summary = "quietlynx-cli: the system refused 3 changes; see the lines marked \"refused\"\n";
    ASSERT_GE(r.err.size(), summary.size());
    EXPECT_EQ(summary, r.err.substr(r.err.size() - summary.size()));
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport", &v));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 0, 0, 0}), v.data);
}

TEST(Apply, AWriteTheStoreRefusesIsNotReportedAsDone) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.registry.FailCall(ql::MemoryRegistry::Op::Set, 0, ql::kErrorAccessDenied);
    const Result r = f.Run({"apply", "21"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("apply 21: set HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                            "W32Time\\Parameters [Type] REG_SZ \"NoSync\" -> 5 (access denied), "
                                            "refused\n"))
        << r.err;
}

TEST(Apply, AMissingKeyOrValueIsNothingToDoNotARefusal) {
    CliFixture f;  // an empty registry
    const Result r = f.Run({"apply", "6", "14", "0"});
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.err.find("apply 6: open key HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                            "CurrentVersion\\Webcheck for changing -> 2 (not found)\n"))
        << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("refused")) << r.err;
}

TEST(Apply, AProgramThatCannotStartIsRefused) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.system.startSucceeds = false;
    const Result r = f.Run({"apply", "15"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("apply 15: start program \"C:\\WINDOWS\\system32\\RunDll32.exe\" with \"advpack.dll,"
                                            "LaunchINFSection C:\\WINDOWS\\INF\\msmsgs.inf,BLC.Remove\" in "
                                            "\"C:\\WINDOWS\", hidden -> 2 (not found), refused\n"
                                            "apply 15: wait 10000 ms\n"))
        << r.err;
}

// apply --backup, then undo: every touched thing as before.
// The one refusal a prepared system can hold: the Alexa key with a subkey
// of its own, which the platform does not delete.
bool OnlyTheAlexaKeyRefused(const std::string& report) {
    for (const std::string& l : clitest::LinesStartingWith(report, "apply ")) {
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
    const std::vector<TweakId> all = clitest::AcceptedIds();
    {
        CliFixture f;
        clitest::PrepareXp(f.mem);
        ExpectRoundTrip(f, all, "fresh XP, all ids");
    }
    {
        CliFixture f;
        ExpectRoundTrip(f, all, "empty system, all ids");
    }
    {
        // Values of other types and sizes where the tweaks write numbers.
        CliFixture f;
        clitest::PrepareXp(f.mem);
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
        clitest::PrepareXp(f.mem);
        f.mem.services.Install("wuauserv", ql::kServiceDisabled, true);
        f.mem.services.Install("Schedule", ql::kServiceDemandStart, false);
        f.mem.services.Uninstall("W32Time");
        ExpectRoundTrip(f, {10, 12, 11, 9, 25}, "services");
    }
    {
        // Chains partly there, with foreign values in them.
        CliFixture f;
        clitest::PrepareXp(f.mem);
        f.mem.registry.PutDword(ql::kCurrentUser, std::string(ql::catalog::kPschedBase) + "\\Group Policy Objects",
                                "Foreign", 1);
        f.mem.registry.CreatePath(ql::kUsers, std::string(ql::catalog::kOfficePolicyBaseDefault) + "\\Office");
        ExpectRoundTrip(f, {26, 27, 26}, "chains");
    }
}

TEST(Undo, PutsBackEveryTouchedThingOnRandomSystems) {
    const std::vector<TweakId> accepted = clitest::AcceptedIds();
    for (unsigned seed = 1; seed <= 60; ++seed) {
        CliFixture f;
        clitest::PrepareRandom(f.mem, seed);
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
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "0"}).code);
    ASSERT_FALSE(f.mem.registry.KeyExists(ql::kLocalMachine, ql::catalog::kAlexaKey));
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    EXPECT_NE(std::string::npos, undo.err.find("undo: create key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet "
                                               "Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a} -> 0 (ok)\n"))
        << undo.err;
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kLocalMachine, ql::catalog::kAlexaKey, "Script", &v));
    EXPECT_EQ(std::string("C:\\alexa\\script.htm", 20), std::string(v.data.begin(), v.data.end()).substr(0, 20));
    EXPECT_TRUE(f.mem.registry.Get(ql::kLocalMachine, ql::catalog::kAlexaKey, "ButtonText", nullptr));
}

TEST(Undo, LeavesAKeyItCreatedWhenSomethingElseIsInItNow) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "26"}).code);
    const std::string psched = ql::catalog::kPschedKeyLocal;
    f.mem.registry.PutDword(ql::kCurrentUser, psched, "Added", 1);
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    EXPECT_TRUE(f.mem.registry.KeyExists(ql::kCurrentUser, psched));
    EXPECT_FALSE(f.mem.registry.Get(ql::kCurrentUser, psched, "NonBestEffortLimit", nullptr));
    EXPECT_TRUE(f.mem.registry.Get(ql::kCurrentUser, psched, "Added", nullptr));
    EXPECT_NE(std::string::npos, undo.err.find("\\Psched was absent but is left in place: it holds 1 values and 0 "
                                               "subkeys\n"))
        << undo.err;
}

TEST(Undo, StartsWhatRanAndSetsStartTypesBack) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.services.Install("Schedule", ql::kServiceDemandStart, false);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "10", "12"}).code);
    ASSERT_FALSE(f.mem.services.Find("wuauserv")->running);
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, undo.code) << undo.err;
    const std::string expected =
        "undo: set start type of service wuauserv to 2 (automatic) -> 0 (ok)\n"
        "undo: start service wuauserv -> 0 (ok)\n"
        "undo: set start type of service Schedule to 3 (on demand) -> 0 (ok)\n";
    EXPECT_EQ(expected, undo.err);
    EXPECT_TRUE(f.mem.services.Find("wuauserv")->running);
    EXPECT_EQ(ql::kServiceAutoStart, f.mem.services.Find("wuauserv")->startType);
    EXPECT_FALSE(f.mem.services.Find("Schedule")->running);
}

TEST(Undo, ASecondUndoFindsEverythingAsRecordedAndChangesNothing) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run(Args("apply", clitest::AcceptedIds(), {"--backup", file.Path()})).code);
    ASSERT_EQ(0, f.Run({"undo", file.Path()}).code);
    f.mem.registry.ClearLog();
    f.mem.services.ClearLog();
    const Result again = f.Run({"undo", file.Path()});
    EXPECT_EQ(0, again.code);
    EXPECT_TRUE(f.mem.registry.Log().empty());
    for (const std::string& l : f.mem.services.Log()) {
        EXPECT_TRUE(l.compare(0, 7, "change ") != 0 && l.compare(0, 6, "start ") != 0) << l;
    }
    EXPECT_EQ(std::string::npos, again.err.find(" -> ")) << again.err;
    EXPECT_NE(std::string::npos, again.err.find("undo: 15 label 21: the Messenger removal cannot be undone\n")) << again.err;
}

TEST(Undo, ARefusedUndoStepIsReportedAndEndsWithOne) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "4"}).code);
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeySetValue);
    const Result undo = f.Run({"undo", file.Path()});
    EXPECT_EQ(1, undo.code);
    EXPECT_NE(std::string::npos, undo.err.find("-> 5 (access denied), refused\n")) << undo.err;
}

TEST(Undo, DamagedForeignOrMissingBackupsChangeNothing) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1", "4", "10", "26"}).code);
    std::string good;
    ASSERT_TRUE(qlcli::ReadWholeFile(file.Path(), &good));
    const std::string after = Whole(f);
    const std::size_t cut = good.find("value HKEY_LOCAL_MACHINE");
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"cut short", good.substr(0, good.size() - 30), "damaged backup file"},
        {"one byte changed", good.substr(0, cut) + "valuE" + good.substr(cut + 5), "damaged backup file: line"},
        {"a hex digit changed", good.substr(0, good.find(" 01000000")) + " 01000001" + good.substr(good.find(" 01000000") + 9),
         "checksum mismatch"},
        {"a registry file", "REGEDIT4\r\n\r\n", "not a quietlynx backup file"},
        {"empty", "", "not a quietlynx backup file"},
    };
    for (const Case& c : cases) {
        TempFile bad;
        ASSERT_TRUE(qlcli::WriteWholeFile(bad.Path(), c.text));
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

TEST(ApplyBackup, AnExistingFileIsNotOverwrittenAndNothingChanges) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    TempFile file;
    ASSERT_TRUE(qlcli::WriteWholeFile(file.Path(), "precious"));
    const std::string before = Whole(f);
    const Result r = f.Run({"apply", "--backup", file.Path(), "1"});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("exists already")) << r.err;
    EXPECT_EQ(before, Whole(f));
    std::string text;
    ASSERT_TRUE(qlcli::ReadWholeFile(file.Path(), &text));
    EXPECT_EQ("precious", text);
}

TEST(ApplyBackup, AStateThatCannotBeReadStopsBeforeAnyChange) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.registry.RefuseAccess(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", ql::kKeyQueryValue);
    TempFile file;
    const std::string before = Whole(f);
    const Result r = f.Run({"apply", "--backup", file.Path(), "1", "4"});
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("quietlynx-cli: cannot read HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport]: "
              "5 (access denied); no backup written, nothing was changed\n",
              r.err);
    EXPECT_EQ(before, Whole(f));
    EXPECT_FALSE(qlcli::FileExists(file.Path()));
}

TEST(ApplyBackup, RecordsWhatTheTweaksTouchBeforeTheyTouchIt) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.services.Find("Schedule")->running = false;
    TempFile file;
    ASSERT_EQ(0, f.Run({"apply", "--backup", file.Path(), "1", "14", "0", "12", "1"}).code);
    std::string text;
    ASSERT_TRUE(qlcli::ReadWholeFile(file.Path(), &text));
    qlcli::Backup b;
    std::string error;
    ASSERT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(text, &b, &error)) << error;
    EXPECT_EQ((std::vector<TweakId>{1, 14, 0, 12, 1}), b.ids);
    std::vector<std::string> lines;
    for (const auto& l : clitest::LinesStartingWith(text, "value ")) lines.push_back("value " + l);
    for (const auto& l : clitest::LinesStartingWith(text, "key ")) lines.push_back("key " + l);
    for (const auto& l : clitest::LinesStartingWith(text, "service ")) lines.push_back("service " + l);
    const std::vector<std::string> expected = {
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\MediaPlayer\\\\Preferences\" \"SilentAcquisition\" absent\r",
        "value HKEY_CURRENT_USER \"Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Run\" \"MSMSGS\" present 1 "
        "22433a5c50726f6772616d6d655c4d657373656e6765725c6d736d7367732e65786522202f6261636b67726f756e6400\r",
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" \"Script\" present 1 433a5c616c6578615c7363726970742e68746d00\r",
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" \"ButtonText\" present 1 416c65786100\r",
        "key HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Internet Explorer\\\\Extensions\\\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}\" present\r",
        "service \"Schedule\" present 2 stopped\r",
    };
    EXPECT_EQ(expected, lines);
}

TEST(Restore, PrintsTheEnginesMessageInsteadOfABox) {
    CliFixture f;  // no Messenger
    const Result r = f.Run({"restore", "14", "0", "17"});
    EXPECT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.err.find("restore 14: label 20\nDer MS Messenger ist auf diesem System nicht "
                                            "installiert, somit kann diese Funktion nicht r\xFC" "ckg\xE4" "ngig gemacht "
                                            "werden.\n"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("restore 0: cannot be undone: nothing to do\n")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("restore 17: not in the catalog: nothing to do\n")) << r.err;
    EXPECT_TRUE(f.mem.prompts.shown.empty());
    EXPECT_FALSE(f.mem.registry.KeyExists(ql::kCurrentUser, ql::catalog::kRunKey));
}

TEST(Restore, PutsTheDefaultsBackAndReportsEachCall) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    ASSERT_EQ(0, f.Run({"apply", "21", "10", "14"}).code);
    const Result r = f.Run({"restore", "21", "10", "14"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("restore 21: set HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
                                            "W32Time\\Parameters [Type] REG_SZ \"Ntp\" -> 0 (ok)\n"))
        << r.err;
    EXPECT_NE(std::string::npos, r.err.find("restore 10: set start type of service wuauserv to 2 (automatic) -> 0 (ok)\n"
                                            "restore 10: start service wuauserv -> 0 (ok)\n"))
        << r.err;
    ql::MemoryRegistry::Value v;
    ASSERT_TRUE(f.mem.registry.Get(ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue, &v));
    EXPECT_EQ(128u, v.data.size());
}

TEST(Restore, ARefusalEndsWithOne) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.services.RefuseManager(true);
    const Result r = f.Run({"restore", "9"});
    EXPECT_EQ(1, r.code);
    EXPECT_NE(std::string::npos, r.err.find("restore 9: open the service manager -> 5 (access denied), refused\n"))
        << r.err;
}

TEST(Export, WritesTheRegistryFileOfThePlan) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    const Result r = f.Run({"export", "1", "14", "0", "26", "10", "13", "21"});
    EXPECT_EQ(0, r.code);
    EXPECT_EQ("", r.err);
    const std::string gpo = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects";
    const std::string expected =
        "REGEDIT4\r\n"
        "\r\n"
        "; Quietlynx: the registry changes that \"apply 1 14 0 26 10 13 21\" makes, in its order.\r\n"
        "; Service and program steps cannot be carried here; they stand as comments.\r\n"
        "; The program writes a value only into a key that exists; an import creates the key.\r\n"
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
        "[" + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched]\r\n"
        "\"NonBestEffortLimit\"=dword:00000000\r\n"
        "\r\n"
        "; 10 Dienst f\xFCr automatische Updates deaktivieren\r\n"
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

TEST(Export, NotesStepsThatDoNothingOnThisSystemOncePerSection) {
    CliFixture f;  // an empty registry
    const Result r = f.Run({"export", "6", "27"});
    EXPECT_EQ(0, r.code);
    const std::string missing = "; on this system: the key is missing: nothing is written\r\n";
    const std::string expected =
        "; 6 label 10\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck]\r\n" + missing +
        "\"NoScheduledUpdates\"=dword:00000001\r\n"
        "\r\n"
        "; 27 label 37\r\n"
        "[HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Office\\10.0\\Common]\r\n"
        "; on this system: the key HKEY_CURRENT_USER\\Software\\Policies\\Microsoft is missing: nothing is created\r\n"
        "[HKEY_USERS\\.DEFAULT\\Software\\Policies\\Microsoft\\Office\\10.0\\Common]\r\n"
        "; on this system: the key HKEY_USERS\\.DEFAULT\\Software\\Policies\\Microsoft is missing: nothing is created\r\n"
        "[HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Office\\10.0\\Common]\r\n" + missing +
        "\"DWNeverUpload\"=dword:00000001\r\n"
        "\"DWNoExternalURL\"=dword:00000001\r\n"
        "\"DWNoFileCollection\"=dword:00000001\r\n"
        "\"DWNoSecondLevelCollection\"=dword:00000001\r\n"
        "[HKEY_USERS\\.Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common]\r\n" + missing +
        "\"DWNeverUpload\"=dword:00000001\r\n"
        "\"DWNoExternalURL\"=dword:00000001\r\n"
        "\"DWNoFileCollection\"=dword:00000001\r\n"
        "\"DWNoSecondLevelCollection\"=dword:00000001\r\n";
    const std::size_t at = r.out.find("; 6 label 10");
    ASSERT_NE(std::string::npos, at) << r.out;
    EXPECT_EQ(expected, r.out.substr(at));
}

TEST(Usage, BadArgumentsAreOneLineAndChangeNothing) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    const std::string before = Whole(f);
    const std::vector<std::vector<std::string>> cases = {
        {}, {"frobnicate", "1"}, {"apply", "1", "99"}, {"apply", "x"}, {"apply"}, {"restore", "-3"},
        {"apply", "--backup"}, {"plan", "--json", "1"}, {"undo"}, {"export", "1", "2,3"},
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
