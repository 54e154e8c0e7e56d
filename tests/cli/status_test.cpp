// "status": the in-effect column is the engine's QueryTweak for every id, in
// every state; the evidence is what the query reads, in full.
#include <gtest/gtest.h>

#include <map>

#include "cli/status.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using clitest::CliFixture;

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
    const clitest::Result r = f.Run({"status"});
    ASSERT_EQ(0, r.code) << r.err;
    const auto col = InEffectColumn(r.out);
    ASSERT_EQ(qlcli::CatalogIds().size(), col.size()) << r.out;
    ql::ScopedPlatform scope(f.env.platform);
    CTweakEngine engine;
    for (TweakId id : qlcli::CatalogIds()) {
        ASSERT_TRUE(col.count(id)) << id;
        EXPECT_EQ(engine.QueryTweak(id) ? "yes" : "no", col.at(id)) << "id " << id << " " << when;
    }
}

TEST(Status, AgreesWithQueryTweakBeforeAndAfterApplyingEverything) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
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

TEST(Status, EvidenceShowsTypeAndBytesOrMissing) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    f.mem.registry.Put(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", "SilentAcquisition",
                       ql::kRegBinary, {0x00, 0x7f});
    const clitest::Result r = f.Run({"status", "1", "4", "6", "10", "21", "25"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find(" 1  yes        MediaPlayer               Lizenzen nicht automatisch erwerben\n"
                                            "      HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                                            "[SilentAcquisition]: REG_BINARY 007f\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("[DoReport]: REG_DWORD 0x00000001 (1)\n")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("Webcheck [NoScheduledUpdates]: missing\n")) << r.out;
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
    const clitest::Result r = f.Run({"status", "6", "16", "27"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("label 10\n      HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\"
                                            "CurrentVersion\\Webcheck: missing (no key)\n"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("label 22\n      account SUPPORT_388945a0: exists\n"
                                            "      Windows edition: 2 (Windows XP Professional)\n"))
        << r.out;
    // Without Office XP the query stops at the probe.
    EXPECT_NE(std::string::npos, r.out.find("label 37\n      HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Office\\10.0\\"
                                            "Common\\InstallRoot: missing (no key)\n"))
        << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("DWNeverUpload")) << r.out;
}

TEST(Status, AValueTooLargeForTheQueryIsShownWhole) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    const std::string big(199, 'N');  // 200 bytes with the zero: more than the query's 128
    f.mem.registry.PutString(ql::kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", "Type",
                             big);
    const clitest::Result r = f.Run({"status", "--json", "21"});
    ASSERT_EQ(0, r.code);
    EXPECT_NE(std::string::npos, r.out.find("\"inEffect\":false")) << r.out;
    EXPECT_NE(std::string::npos, r.out.find("\"text\":\"" + big + "\"")) << r.out;
}

TEST(Status, JsonCarriesLabelsAsUtf8AndEveryField) {
    CliFixture f;
    clitest::PrepareXp(f.mem);
    const clitest::Result r = f.Run({"status", "--json", "7", "10", "16", "25", "17"});
    ASSERT_EQ(0, r.code);
    EXPECT_EQ(0u, r.out.find("{\"tweaks\":[\n")) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("{\"id\":7,\"inCatalog\":true,\"label\":\"Keine \xC3\x9C" "berpr\xC3\xBC" "fung auf Updates\","
                         "\"category\":\"Internet Explorer 6\",\"inEffect\":false,\"evidence\":[{\"kind\":\"value\","
                         "\"root\":\"HKEY_CURRENT_USER\",\"key\":\"Software\\\\Microsoft\\\\Internet Explorer\\\\Main\","
                         "\"name\":\"NoUpdateCheck\",\"keyPresent\":true,\"present\":false}]}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"kind\":\"service\",\"name\":\"wuauserv\",\"startType\":2,"
                                            "\"readable\":true,\"state\":\"running\"}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"kind\":\"account\",\"name\":\"SUPPORT_388945a0\",\"exists\":true},"
                                            "{\"kind\":\"edition\",\"code\":2}"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"id\":25,\"inCatalog\":true,\"label\":\"\",\"category\":null,"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("{\"id\":17,\"inCatalog\":false,\"label\":\"\",\"category\":null,"
                                            "\"inEffect\":false,\"evidence\":[]}\n]}\n"))
        << r.out;
}

}  // namespace
