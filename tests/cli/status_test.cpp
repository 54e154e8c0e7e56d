// "status": the in-effect column is the engine's QueryTweak for every id but
// two (13 does nothing; for 16 it tells whether the account is gone), in
// every state; the evidence is what the query reads, in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "cli/status.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;

// The "in effect" word of each tweak line: "yes" or "no", by id.
std::map<int, std::string> InEffectColumn(const std::string& text) {
    std::map<int, std::string> col;
    std::size_t start = text.find('\n') + 1;  // after the header
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        const std::string line = text.substr(start, nl - start);
        if (line.size() > 4 && line[1] >= '0' && line[1] <= '9') {
            const int id = std::stoi(line.substr(0, 2));
            col[id] = line.substr(4, line.find(' ', 4) - 4);
        }
        start = nl + 1;
    }
    return col;
}

void ExpectAgreesWithEngine(CliFixture& f, const char* when) {
    const qltest::Result r = f.Run({"status"});
    ASSERT_EQ(0, r.code) << r.err;
    const auto col = InEffectColumn(r.out);
    ASSERT_EQ(qlcli::CatalogIds().size(), col.size()) << r.out;
    ql::ScopedPlatform scope(f.env.platform);
    CTweakEngine engine;
    for (TweakId id : qlcli::CatalogIds()) {
        ASSERT_TRUE(col.count(id)) << id;
        std::string expected = engine.QueryTweak(id) ? "yes" : "no";
        if (id == 13) expected = "n/a";
        if (id == 16) expected = engine.SupportAccountExists() ? "no" : "yes";  // Professional
        // A tweak whose product is not there does not apply: a service that
        // is not installed, Office XP, Messenger for its start entry.
        const ql::ServiceTweak* service = ql::FindServiceTweak(id);
        if (service && !f.mem.services.Find(service->name)) expected = "n/a";
        if (id == 27 && !engine.IsOfficeXpInstalled()) expected = "n/a";
        if (id == 14 && engine.QueryTweak(15)) expected = "n/a";
        // The policies of Windows 10 and 11 on an older Windows.
        if (!engine.MeetsWindowsNeed(id)) expected = "n/a";
        EXPECT_EQ(expected, col.at(id)) << "id " << id << " " << when;
    }
}

TEST(Status, AgreesWithQueryTweakBeforeAndAfterApplyingEverything) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.PutString(ql::kLocalMachine, ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue, "1");
    ExpectAgreesWithEngine(f, "on a fresh system");
    std::vector<std::string> all = {"apply"};
    for (TweakId id : qlcli::CatalogIds()) all.push_back(std::to_string(id));
    ASSERT_NE(2, f.Run(all).code);
    ExpectAgreesWithEngine(f, "after applying all");
}

TEST(Status, AgreesWithQueryTweakOnAnEmptySystem) {
    CliFixture f;
    ExpectAgreesWithEngine(f, "on an empty registry");
}

// The support account: in effect once it is gone; on an edition the
// deletion is not made on, the tweak does not apply and says why. check
// counts "does not apply" as nothing left to do.
TEST(Status, SixteenMeansTheAccountIsGone) {
    struct Case {
        std::uint16_t suiteMask;
        bool versionFails;
        bool account;
        const char* word;
        int checkCode;
        const char* note;
    };
    const Case cases[] = {
        {0x0100, false, true, "no ", 3, nullptr},
        {0x0100, false, false, "yes", 0, nullptr},
        {0x0300, false, true, "n/a", 0, "here: Windows XP Home Edition"},
        {0x0300, false, false, "n/a", 0, "here: Windows XP Home Edition"},
        {0x0000, false, true, "n/a", 0, "here: not Windows XP"},
        {0x0100, true, true, "n/a", 0, "here: the version query failed"},
    };
    for (const Case& c : cases) {
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.mem.system.suiteMask = c.suiteMask;
        f.mem.system.versionQueryFails = c.versionFails;
        if (!c.account) f.mem.system.accounts.clear();
        const std::string what = std::string(c.word) + (c.account ? ", account there" : ", account gone");
        const qltest::Result status = f.Run({"status", "16"});
        ASSERT_EQ(0, status.code) << what;
        EXPECT_NE(std::string::npos, status.out.find("16  " + std::string(c.word) + "   ")) << what << "\n" << status.out;
        EXPECT_NE(std::string::npos, status.out.find(c.account ? "account SUPPORT_388945a0: present\n"
                                                               : "account SUPPORT_388945a0: absent\n"))
            << what << "\n" << status.out;
        if (c.note) {
            EXPECT_NE(std::string::npos,
                      status.out.find("      does not apply: the account is deleted on Windows XP Professional only; " +
                                      std::string(c.note) + "\n"))
                << what << "\n" << status.out;
        } else {
            EXPECT_EQ(std::string::npos, status.out.find("does not apply")) << what << "\n" << status.out;
        }
        const qltest::Result json = f.Run({"status", "--json", "16"});
        const bool applies = c.note == nullptr;
        EXPECT_NE(std::string::npos,
                  json.out.find("\"effect\":\"" + std::string(c.word).substr(0, std::string(c.word).find_last_not_of(' ') + 1) + "\""))
            << what << "\n" << json.out;
        // The document gives the same reason as the text, or none.
        EXPECT_EQ(applies, json.out.find("\"why\":null") != std::string::npos) << what << "\n" << json.out;
        if (!applies) {
            EXPECT_NE(std::string::npos, json.out.find(c.note)) << what << "\n" << json.out;
        }
        EXPECT_EQ(c.checkCode, f.Run({"check", "16"}).code) << what;
    }
}

// Without administrator rights the service manager refuses to open: the
// start type is unreadable, not missing; a service that is not there is
// missing.
TEST(Status, AServiceThatCannotBeReadIsNotCalledMissing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.services.Uninstall("ERSvc");
    qltest::Result r = f.Run({"status", "9", "10"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("service ERSvc: start type absent (not installed), state unknown\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("service wuauserv: start type 2 (automatic), running\n")) << r.out;
    f.mem.services.Find("wuauserv")->refuseOpen = true;
    r = f.Run({"status", "10"});
    EXPECT_NE(std::string::npos, r.out.find("service wuauserv: start type unreadable (access denied), running\n"))
        << r.out;
    f.mem.services.RefuseManager(true);
    r = f.Run({"status", "--json", "10"});
    EXPECT_NE(std::string::npos, r.out.find("{\"kind\":\"service\",\"name\":\"wuauserv\",\"startType\":"
                                            "{\"kind\":\"unreadable\",\"error\":5},"))
        << r.out;
}

TEST(Status, EvidenceShowsTypeAndBytesOrMissing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.Put(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", "SilentAcquisition",
                       ql::kRegBinary, {0x00, 0x7f});
    const qltest::Result r = f.Run({"status", "1", "4", "6", "10", "21", "25"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find(" 1  yes        MediaPlayer               Lizenzen nicht automatisch erwerben\n"
                                            "      HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                                            "[SilentAcquisition]: REG_BINARY 007f\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[DoReport]: REG_DWORD 0x00000001 (1)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Webcheck [NoScheduledUpdates]: absent\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("service wuauserv: start type 2 (automatic), running\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[Type]: REG_SZ \"NTP\"\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("25  no         -                         (no tree item)\n"
                                            "      service upnphost: start type 3 (on demand), stopped\n"))
        << r.out;
}

// The evidence is what the engine's query reads, in its order: a key that
// will not open, the account and then the edition, the Office probe before
// the policy values it guards.
TEST(Status, EvidenceIsWhatTheQueryReads) {
    CliFixture f;
    f.mem.system.accounts.insert(ql::catalog::kSupportAccount);
    const qltest::Result r = f.Run({"status", "6", "16", "27"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("label 10\n      HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                            "CurrentVersion\\Webcheck: absent\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("label 22\n      account SUPPORT_388945a0: present\n"
                                            "      Windows edition: 2 (Windows XP Professional)\n"))
        << r.out;
    // Without Office XP the query stops at the probe, and the tweak does not apply.
    EXPECT_NE(std::string::npos, r.out.find("27  n/a  "))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("      HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\10.0\\"
                                            "Common\\InstallRoot: absent\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("DWNeverUpload")) << r.out;
}

TEST(Status, AValueTooLargeForTheQueryIsShownWhole) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::string big(199, 'N');  // 200 bytes with the zero: more than the query's 128
    f.mem.registry.PutString(ql::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", "Type",
                             big);
    const qltest::Result r = f.Run({"status", "--json", "21"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("\"effect\":\"no\"")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\"text\":\"" + big + "\"")) << r.out;
}

TEST(Status, JsonCarriesLabelsAsUtf8AndEveryField) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const qltest::Result r = f.Run({"status", "--json", "7", "10", "16", "25", "27"});
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("{\"tool\":\"quietlynx-cli\",")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find(",\n\"ids\":[\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\"changes\":[],\n\"recap\":{\"inEffect\":[],\"notInEffect\":[7,10,16,25],"
                                            "\"notApplicable\":[27]}}\n"))
        << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("{\"id\":7,\"inCatalog\":true,\"label\":\"Keine \xC3\x9C" "berpr\xC3\xBC" "fung auf Updates\","
                         "\"category\":\"Internet Explorer 6\",\"effect\":\"no\",\"why\":null,"
                         "\"evidence\":[{\"kind\":\"value\","
                         "\"root\":\"HKEY_CURRENT_USER\",\"key\":\"Software\\\\Microsoft\\\\Internet Explorer\\\\Main\","
                         "\"name\":\"NoUpdateCheck\",\"state\":{\"kind\":\"absent\"}}],\"reEnabled\":null}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"kind\":\"service\",\"name\":\"wuauserv\",\"startType\":"
                                            "{\"kind\":\"startType\",\"startType\":2,\"shown\":\"2 (automatic)\"},"
                                            "\"state\":{\"kind\":\"service\",\"service\":\"running\"}}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"kind\":\"account\",\"name\":\"SUPPORT_388945a0\",\"state\":{\"kind\":\"present\"}},"
                                            "{\"kind\":\"edition\",\"code\":2}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"id\":25,\"inCatalog\":true,\"label\":\"\",\"category\":null,"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"id\":27,\"inCatalog\":true,\"label\":\"label 37\",\"category\":\"label 34\","
                                            "\"effect\":\"n/a\","))
        << r.out;
}

}  // namespace

namespace {

// The policies of Windows 10 and 11 by the release the system tells: n/a
// before their release, with the reason, and otherwise what the value says;
// apply sets them where they apply and leaves them alone where they do not,
// restore deletes them again.
TEST(Status, WindowsPoliciesApplyOnTheirReleaseOnly) {
    struct Case {
        const char* what;
        std::uint32_t major, build;
        std::vector<TweakId> applicable;
    };
    const std::vector<TweakId> ten = {28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 42};
    std::vector<TweakId> eleven = ten;
    eleven.insert(eleven.end(), {40, 41});
    const Case cases[] = {
        {"Windows XP", 5, 2600, {}},
        {"Windows 10", 10, 19045, ten},
        {"Windows 11", 10, 22631, eleven},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliFixture f;
        qltest::PrepareXp(f.mem);
        f.mem.system.majorVersion = c.major;
        f.mem.system.minorVersion = 0;
        f.mem.system.buildNumber = c.build;
        if (c.major == 5) f.mem.system.minorVersion = 1;
        std::vector<std::string> apply = {"apply"}, restore = {"restore"};
        for (TweakId id = 28; id <= 42; ++id) {
            apply.push_back(std::to_string(id));
            restore.push_back(std::to_string(id));
        }
        const std::string before = f.State();
        auto column = [&] { return InEffectColumn(f.Run({"status"}).out); };
        auto applies = [&](TweakId id) {
            return std::find(c.applicable.begin(), c.applicable.end(), id) != c.applicable.end();
        };
        std::map<int, std::string> col = column();
        for (TweakId id = 28; id <= 42; ++id) EXPECT_EQ(applies(id) ? "no" : "n/a", col.at(id)) << id;
        const qltest::Result applied = f.Run(apply);
        EXPECT_NE(2, applied.code) << applied.err;
        col = column();
        for (TweakId id = 28; id <= 42; ++id) EXPECT_EQ(applies(id) ? "yes" : "n/a", col.at(id)) << id;
        EXPECT_EQ(c.applicable.empty(), before == f.State()) << "apply on " << c.what;
        EXPECT_EQ(0, f.Run({"check", "28", "40"}).code) << "check after apply: in effect or n/a";
        if (c.applicable.empty()) {
            const qltest::Result status = f.Run({"status", "28", "40"});
            EXPECT_NE(std::string::npos,
                      status.out.find("does not apply: the policy is read by Windows 10 and later; here: an older "
                                      "Windows, or the version query failed"))
                << status.out;
            EXPECT_NE(std::string::npos, status.out.find("does not apply: the policy is read by Windows 11 and later"))
                << status.out;
        }
        f.Run(restore);
        col = column();
        for (TweakId id = 28; id <= 42; ++id) EXPECT_EQ(applies(id) ? "no" : "n/a", col.at(id)) << id;
    }
}

}  // namespace
