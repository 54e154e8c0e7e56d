// QueryTweak, RestoreTweak and the three probes, each as a table over the
// situations that decide them; then one round trip per id on a fresh XP
// system (query, apply, query, restore, query) with the state it leaves. The
// round trip also runs in the Windows build against the real registry and
// service manager of the Wine prefix, which it leaves as it found it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "tests/engine/fresh_xp.h"
#include "tests/engine/recording_registry.h"
#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#include "tests/engine/support_win32_restore.h"
#endif

using namespace ql;
using namespace qltest;
using namespace qltest::path;

namespace {

using Lines = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;
using Edit = std::function<void(MemoryPlatform&)>;

const char kMessengerMissingText[] =
    "Der MS Messenger ist auf diesem System nicht installiert, somit kann diese Funktion nicht "
    "r\xFC"
    "ckg\xE4"
    "ngig gemacht werden.";

Edit Facts(std::vector<Fact> facts) {
    return [facts](MemoryPlatform& p) { ApplyFacts(p.registry, facts); };
}
Edit Nothing() {
    return [](MemoryPlatform&) {};
}
Edit Then(Edit a, Edit b) {
    return [a, b](MemoryPlatform& p) {
        a(p);
        b(p);
    };
}
Edit Service(const std::string& name, std::uint32_t startType, bool running) {
    return [=](MemoryPlatform& p) {
        p.services.Find(name)->startType = startType;
        p.services.Find(name)->running = running;
    };
}
std::vector<Fact> OfficeFacts(std::uint32_t v) {
    std::vector<Fact> f;
    for (const char* n : kOfficeValues) f.push_back(DwordFact(kCurrentUser, kOfficeUser, n, v));
    for (const char* n : kOfficeValues) f.push_back(DwordFact(kUsers, kOfficeDefault, n, v));
    return f;
}
Bytes Padded(const std::string& text, std::size_t size) {
    Bytes b(text.begin(), text.end());
    b.resize(size, 0);
    return b;
}
std::string At(RegKey root, const std::string& key) {
    switch (root) {
        case kClassesRoot: return "HKCR\\" + key;
        case kCurrentUser: return "HKCU\\" + key;
        case kLocalMachine: return "HKLM\\" + key;
        case kUsers: return "HKU\\" + key;
    }
    return "?";
}
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
Lines LowerAll(Lines v) {
    for (auto& s : v) s = Lower(s);
    return v;
}

// Installs a fresh XP in-memory platform with a recorder in front of its
// registry, and keeps the program's caption known.
struct Bench {
    explicit Bench(const Edit& setup) : recorder(p.registry) {
        InstallFreshXp(p);
        setup(p);
        p.registry.ClearLog();
        p.services.ClearLog();
        SetAppTitle("quietlynx");
    }
    ~Bench() { SetAppTitle(savedTitle); }
    std::string savedTitle = AppTitle();
    MemoryPlatform p;
    KeyTextRegistry recorder;
    ScopedPlatform scope{Platform{&recorder, &p.services, &p.system, &p.prompts}};
    CTweakEngine engine;
};

// --- QueryTweak ------------------------------------------------------------

struct QueryRow {
    std::string what;
    TweakId id;
    Edit setup;  // on top of fresh XP
    bool want;
};

std::vector<QueryRow> QueryRows() {
    const Edit none = Nothing();
    std::vector<QueryRow> rows = {
        {"1 stored as the byte 0x00", 1, Facts({ValueFact(kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, {0})}), true},
        {"1 stored as the number 0", 1, Facts({DwordFact(kCurrentUser, kPrefs, "SilentAcquisition", 0)}), true},
        {"1 stored as the number 1", 1, Facts({DwordFact(kCurrentUser, kPrefs, "SilentAcquisition", 1)}), false},
        {"1 stored as no bytes at all", 1, Facts({ValueFact(kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, {})}), true},
        {"1 absent", 1, none, false},
        {"1 without its key", 1, Facts({NoKeyFact(kCurrentUser, kPrefs)}), false},
        {"1 too large to read, first byte zero", 1,
         Facts({ValueFact(kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, Bytes(200, 0))}), false},
        {"2 stored as the byte 0x00", 2, Facts({ValueFact(kCurrentUser, kPrefs, "SendUserGUID", kRegBinary, {0})}), true},
        {"3 stored as the byte 0x00", 3, Facts({ValueFact(kCurrentUser, kPrefs, "UpgradeCodecPrompt", kRegBinary, {0})}), true},
        {"4 as 2 zero bytes", 4, Facts({ValueFact(kLocalMachine, kErrorReporting, "DoReport", kRegBinary, {0, 0})}), true},
        {"4 as 8 zero bytes", 4, Facts({ValueFact(kLocalMachine, kErrorReporting, "DoReport", kRegBinary, Bytes(8, 0))}), false},
        {"4 as the text 0", 4, Facts({TextFact(kLocalMachine, kErrorReporting, "DoReport", "0")}), false},
        {"21 NoSync", 21, Facts({TextFact(kLocalMachine, kW32TimeParams, "Type", "NoSync")}), true},
        {"21 NTP", 21, Facts({TextFact(kLocalMachine, kW32TimeParams, "Type", "NTP")}), false},
        {"21 nosync", 21, Facts({TextFact(kLocalMachine, kW32TimeParams, "Type", "nosync")}), false},
        {"21 NoSync stored as bytes", 21,
         Facts({ValueFact(kLocalMachine, kW32TimeParams, "Type", kRegBinary, TextBytes("NoSync"))}), true},
        {"21 NoSync followed by zeros up to 200 bytes", 21,
         Facts({ValueFact(kLocalMachine, kW32TimeParams, "Type", kRegSz, Padded("NoSync", 200))}), false},
        {"14 with MSMSGS as the empty text", 14, Facts({TextFact(kCurrentUser, kRun, "MSMSGS", "")}), false},
        {"14 with MSMSGS as a number", 14, Facts({DwordFact(kCurrentUser, kRun, "MSMSGS", 0)}), false},
        {"14 without MSMSGS", 14, Facts({NoValueFact(kCurrentUser, kRun, "MSMSGS")}), true},
        {"14 without the Run key", 14, Facts({NoKeyFact(kCurrentUser, kRun)}), true},
        {"14 with MSMSGS too large to read", 14, Facts({TextFact(kCurrentUser, kRun, "MSMSGS", std::string(199, 'x'))}), true},
        {"0 with the extension key and its Script", 0, none, false},
        {"0 with the extension key but no Script", 0, Facts({NoValueFact(kLocalMachine, kAlexa, "Script")}), true},
        {"0 without the extension key", 0, Facts({NoKeyFact(kLocalMachine, kAlexa)}), true},
        {"0 with Script too large to read", 0, Facts({TextFact(kLocalMachine, kAlexa, "Script", std::string(300, 's'))}), true},
        {"15 with Messenger installed", 15, none, false},
        {"15 with Messenger never installed", 15, Facts({NoKeyFact(kClassesRoot, kMessengerServer)}), true},
        {"15 with the registration key but no default value", 15, Facts({NoValueFact(kClassesRoot, kMessengerServer, "")}), true},
        {"15 when the registration may not be read", 15,
         [](MemoryPlatform& p) { p.registry.RefuseAccess(kClassesRoot, kMessengerServer, kKeyQueryValue); }, true},
        {"26 only under LokalMachine = 0", 26, Facts({DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 0)}), true},
        {"26 only under LocalMachine = 0", 26, Facts({DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 0)}), true},
        {"26 = 20 under both", 26,
         Facts({DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 20),
                DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 20)}), false},
        {"26 = 20 under LokalMachine, 0 under LocalMachine", 26,
         Facts({DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 20),
                DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 0)}), true},
        {"26 = 0 under LokalMachine, 20 under LocalMachine", 26,
         Facts({DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 0),
                DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 20)}), true},
        {"26 with neither", 26, none, false},
        {"27 with all eight = 1", 27, Facts(OfficeFacts(1)), true},
        {"27 without Office XP, all eight = 1", 27,
         Then(Facts(OfficeFacts(1)), Facts({NoValueFact(kLocalMachine, kOfficeInstall, "InstallCount")})), false},
        {"27 with InstallCount = 0, all eight = 1", 27,
         Then(Facts(OfficeFacts(1)), Facts({DwordFact(kLocalMachine, kOfficeInstall, "InstallCount", 0)})), false},
        {"27 with the last value under HKEY_USERS missing", 27,
         Then(Facts(OfficeFacts(1)), Facts({NoValueFact(kUsers, kOfficeDefault, kOfficeValues[3])})), false},
        {"27 with the first value = 2", 27,
         Then(Facts(OfficeFacts(1)), Facts({DwordFact(kCurrentUser, kOfficeUser, kOfficeValues[0], 2)})), false},
        {"9 started on demand", 9, Service("ERSvc", kServiceDemandStart, false), false},
        {"9 automatic", 9, none, false},
        {"10 disabled but still running", 10, Service("wuauserv", kServiceDisabled, true), true},
        {"11 disabled and stopped", 11, Service("W32Time", kServiceDisabled, false), true},
        {"12 not installed", 12, [](MemoryPlatform& p) { p.services.Uninstall("Schedule"); }, false},
        {"25 disabled, but the service manager refuses", 25,
         Then(Service("upnphost", kServiceDisabled, false), [](MemoryPlatform& p) { p.services.RefuseManager(true); }),
         false},
        {"25 disabled, configuration too large to read", 25,
         Then(Service("upnphost", kServiceDisabled, false),
              [](MemoryPlatform& p) { p.services.Find("upnphost")->binaryPath = std::string(2000, 'b'); }),
         false},
        {"16 on Professional with the account", 16, none, true},
        {"16 on Home Edition with the account", 16, [](MemoryPlatform& p) { p.system.suiteMask = 0x0300; }, false},
        {"16 on Professional after the account was deleted", 16, [](MemoryPlatform& p) { p.system.accounts.clear(); }, false},
        {"16 on an unknown edition", 16, [](MemoryPlatform& p) { p.system.suiteMask = 0x0101; }, false},
        {"16 when the version query fails", 16, [](MemoryPlatform& p) { p.system.versionQueryFails = true; }, false},
    };
    // The other comparison tweaks: in effect with the value apply writes,
    // not with the value restore writes back.
    const struct {
        TweakId id;
        RegKey root;
        const char* key;
        const char* name;
        std::uint32_t applied, restored;
    } numbers[] = {
        {4, kLocalMachine, kErrorReporting, "DoReport", 0, 1},
        {5, kLocalMachine, kErrorReporting, "ShowUI", 0, 1},
        {6, kCurrentUser, kWebcheck, "NoScheduledUpdates", 1, 0},
        {7, kCurrentUser, kIeMain, "NoUpdateCheck", 1, 0},
        {8, kCurrentUser, kInetSettings, "EnableNegotiate", 0, 1},
        {19, kLocalMachine, kTerminalServer, "fAllowToGetHelp", 0, 1},
        {22, kLocalMachine, kExplorerAdvanced, "EnableBalloonTips", 0, 1},
        {23, kLocalMachine, kMemoryManagement, "ClearPageFileAtShutdown", 1, 0},
        {24, kLocalMachine, kOutlookExpress, "Hide Messenger", 2, 1},
    };
    for (const auto& n : numbers) {
        rows.push_back({std::to_string(n.id) + " " + n.name + " = " + std::to_string(n.applied), n.id,
                        Facts({DwordFact(n.root, n.key, n.name, n.applied)}), true});
        rows.push_back({std::to_string(n.id) + " " + n.name + " = " + std::to_string(n.restored), n.id,
                        Facts({DwordFact(n.root, n.key, n.name, n.restored)}), false});
    }
    for (TweakId id : {13, 17, 18, 20, kLastTweak + 1, 100, -1}) {
        // Everything any tweak looks for is in effect; still false.
        rows.push_back({std::to_string(id) + " on a system where everything is in effect", id,
                        Then(Facts(OfficeFacts(1)), [](MemoryPlatform& p) {
                            for (const char* s : kServiceNames) p.services.Find(s)->startType = kServiceDisabled;
                        }),
                        false});
    }
    return rows;
}

TEST(QueryTweak, Table) {
    for (const QueryRow& row : QueryRows()) {
        SCOPED_TRACE(row.what);
        Bench b(row.setup);
        EXPECT_EQ(row.want, b.engine.QueryTweak(row.id));
        // Reading only: no change, no message, nothing started, nothing left open.
        EXPECT_TRUE(b.p.registry.Log().empty());
        for (const auto& line : b.p.services.Log()) {
            EXPECT_TRUE(line == "manager" || line.rfind("open ", 0) == 0 || line.rfind("query ", 0) == 0) << line;
        }
        EXPECT_TRUE(b.p.prompts.shown.empty());
        EXPECT_TRUE(b.p.system.starts.empty());
        EXPECT_TRUE(b.p.system.sleeps.empty());
        EXPECT_EQ(0, b.p.registry.OpenHandles());
        EXPECT_EQ(0, b.p.services.OpenHandles());
        for (const auto& c : b.recorder.Only("open")) EXPECT_EQ(" 20019", c.substr(c.size() - 6)) << c;
        const bool outside = row.id < 0 || row.id > kLastTweak || row.id == 17 || row.id == 18 || row.id == 20;
        if (outside || row.id == 13) {
            EXPECT_TRUE(b.recorder.calls.empty());
            EXPECT_TRUE(b.p.services.Log().empty());
            EXPECT_TRUE(b.p.system.lookups.empty());
        }
    }
}

TEST(QueryTweak, BandwidthLooksUnderLokalMachineFirst) {
    const std::string lokal = "open " + At(kCurrentUser, kPschedLokal) + " 20019";
    const std::string local = "open " + At(kCurrentUser, kPschedLocal) + " 20019";
    {
        Bench b(Nothing());
        EXPECT_FALSE(b.engine.QueryTweak(26));
        EXPECT_EQ((Lines{lokal, local}), b.recorder.Only("open"));
    }
    {
        Bench b(Facts({DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 0)}));
        EXPECT_TRUE(b.engine.QueryTweak(26));
        EXPECT_EQ((Lines{lokal}), b.recorder.Only("open"));
    }
}

TEST(QueryTweak, OfficeValuesAreReadInOrderAndTheFirstMismatchEnds) {
    Bench b(Then(Facts(OfficeFacts(1)), Facts({DwordFact(kUsers, kOfficeDefault, kOfficeValues[1], 0)})));
    EXPECT_FALSE(b.engine.QueryTweak(27));
    Lines want = {"query " + At(kLocalMachine, kOfficeInstall) + " [InstallCount] 128"};
    for (const char* v : kOfficeValues) want.push_back("query " + At(kCurrentUser, kOfficeUser) + " [" + v + "] 4");
    want.push_back("query " + At(kUsers, kOfficeDefault) + " [" + kOfficeValues[0] + "] 4");
    want.push_back("query " + At(kUsers, kOfficeDefault) + " [" + kOfficeValues[1] + "] 4");
    EXPECT_EQ(want, b.recorder.Only("query"));
}

// --- The probes -------------------------------------------------------------

TEST(Probes, WindowsEdition) {
    const struct {
        std::uint16_t mask;
        bool fails;
        int want;
    } rows[] = {{0x0300, false, 1}, {0x0100, false, 2}, {0x0301, false, -1}, {0x0700, false, -1},
                {0x0200, false, -1}, {0x0000, false, -1}, {0x0100, true, 0}};
    for (const auto& r : rows) {
        MemoryPlatform p;
        p.system.suiteMask = r.mask;
        p.system.versionQueryFails = r.fails;
        CTweakEngine engine;
        EXPECT_EQ(r.want, engine.GetWindowsEdition()) << std::hex << r.mask << " fails " << r.fails;
    }
}

TEST(Probes, OfficeXpInstalled) {
    const struct {
        const char* what;
        Edit setup;
        bool want;
    } rows[] = {
        {"InstallCount = 1 as a number", Nothing(), true},
        {"InstallCount = 0 as a number", Facts({DwordFact(kLocalMachine, kOfficeInstall, "InstallCount", 0)}), false},
        {"InstallCount = 1 as text", Facts({TextFact(kLocalMachine, kOfficeInstall, "InstallCount", "1")}), true},
        {"InstallCount the empty text", Facts({TextFact(kLocalMachine, kOfficeInstall, "InstallCount", "")}), false},
        {"InstallCount too large to read", Facts({TextFact(kLocalMachine, kOfficeInstall, "InstallCount", std::string(128, '1'))}), false},
        {"InstallCount absent", Facts({NoValueFact(kLocalMachine, kOfficeInstall, "InstallCount")}), false},
        {"InstallRoot absent", Facts({NoKeyFact(kLocalMachine, kOfficeInstall)}), false},
    };
    for (const auto& r : rows) {
        Bench b(r.setup);
        EXPECT_EQ(r.want, b.engine.IsOfficeXpInstalled()) << r.what;
        EXPECT_EQ(0, b.p.registry.OpenHandles());
    }
}

TEST(Probes, SupportAccount) {
    Bench b(Nothing());
    EXPECT_TRUE(b.engine.SupportAccountExists());
    b.p.system.accounts.clear();
    EXPECT_FALSE(b.engine.SupportAccountExists());
    EXPECT_EQ((Lines{kSupportAccount, kSupportAccount}), b.p.system.lookups);
}

// --- RestoreTweak ----------------------------------------------------------

struct RestoreRow {
    std::string what;
    TweakId id;
    Edit setup;  // on top of fresh XP
    bool result;
    Lines log;       // MemoryRegistry::Log(), compared without letter case
    Lines services;  // MemoryServices::Log()
    bool message;    // Messenger is not installed
    Edit expect;     // the state afterwards, as edits of the state before
};

Lines Enable(const std::string& name) {
    return {"manager", "open " + name, "query " + name, "change " + name + " 2",
            "manager", "open " + name, "start " + name};
}
std::string Set(RegKey r, const std::string& key, const std::string& name) {
    return "set " + At(r, key) + " [" + name + "]";
}
std::string DelVal(RegKey r, const std::string& key, const std::string& name) {
    return "delval " + At(r, key) + " [" + name + "]";
}
Lines OfficeDeletions(RegKey r, const std::string& key, int count) {
    Lines out;
    for (int i = 0; i < count; ++i) out.push_back(DelVal(r, key, kOfficeValues[i]));
    return out;
}
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Fact RunEntry(const Bytes& bytes) { return ValueFact(kCurrentUser, kRun, "MSMSGS", kRegSz, bytes); }
Fact ServerDefault(std::uint32_t type, const Bytes& bytes) {
    return ValueFact(kClassesRoot, kMessengerServer, "", type, bytes);
}

std::vector<RestoreRow> RestoreRows() {
    const Edit none = Nothing();
    const Lines no;
    const Lines runSet = {Set(kCurrentUser, kRun, "MSMSGS")};
    std::vector<RestoreRow> rows = {
        {"1 after it was applied", 1, Facts({ValueFact(kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, {0})}),
         true, {DelVal(kCurrentUser, kPrefs, "SilentAcquisition")}, no, false,
         Facts({NoValueFact(kCurrentUser, kPrefs, "SilentAcquisition")})},
        {"1 when SilentAcquisition is absent", 1, none, false, no, no, false, none},
        {"22 when EnableBalloonTips is absent", 22, none, false, no, no, false, none},
        {"24 after it was applied", 24, Facts({DwordFact(kLocalMachine, kOutlookExpress, "Hide Messenger", 2)}), true,
         {DelVal(kLocalMachine, kOutlookExpress, "Hide Messenger")}, no, false,
         Facts({NoValueFact(kLocalMachine, kOutlookExpress, "Hide Messenger")})},
        {"6 writes NoScheduledUpdates = 0", 6, none, true, {Set(kCurrentUser, kWebcheck, "NoScheduledUpdates")}, no,
         false, Facts({DwordFact(kCurrentUser, kWebcheck, "NoScheduledUpdates", 0)})},
        {"6 without the Webcheck key", 6, Facts({NoKeyFact(kCurrentUser, kWebcheck)}), true, no, no, false, none},
        {"21 writes Ntp", 21, Facts({TextFact(kLocalMachine, kW32TimeParams, "Type", "NoSync")}), true,
         {Set(kLocalMachine, kW32TimeParams, "Type")}, no, false,
         Facts({ValueFact(kLocalMachine, kW32TimeParams, "Type", kRegSz, {'N', 't', 'p', 0})})},
        {"14 with Messenger installed", 14, Facts({NoValueFact(kCurrentUser, kRun, "MSMSGS")}), true, runSet, no,
         false, Facts({RunEntry(Padded(kMessengerPath, 128))})},
        {"14 without Messenger", 14, Facts({NoKeyFact(kClassesRoot, kMessengerServer)}), false, no, no, true, none},
        {"14 when Messenger's registration may not be read", 14,
         [](MemoryPlatform& p) { p.registry.RefuseAccess(kClassesRoot, kMessengerServer, kKeyQueryValue); }, false,
         no, no, true, none},
        {"14 with no default value", 14, Facts({NoValueFact(kClassesRoot, kMessengerServer, "")}), false, no, no,
         false, none},
        {"14 with an empty default value", 14, Facts({ServerDefault(kRegSz, TextBytes(""))}), false, no, no, false,
         none},
        {"14 with a default value of no bytes", 14, Facts({ServerDefault(kRegSz, {})}), false, no, no, false, none},
        {"14 with a default value of 200 bytes", 14, Facts({ServerDefault(kRegSz, TextBytes(std::string(199, 'p')))}),
         false, no, no, false, none},
        {"14 with a default value of 128 bytes and no zero", 14, Facts({ServerDefault(kRegSz, Bytes(128, 'p'))}),
         false, no, no, false, none},
        {"14 with a path of 127 characters", 14, Facts({ServerDefault(kRegSz, TextBytes(std::string(127, 'p')))}),
         true, runSet, no, false, Facts({RunEntry(TextBytes(std::string(127, 'p')))})},
        {"14 with a path stored without its zero", 14, Facts({ServerDefault(kRegBinary, {'m', '.', 'e', 'x', 'e'})}),
         true, runSet, no, false, Facts({RunEntry(Padded("m.exe", 128))})},
        {"14 without the Run key", 14, Facts({NoKeyFact(kCurrentUser, kRun)}), true, no, no, false, none},
        {"26 after it was applied", 26,
         Facts({DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 0),
                DwordFact(kCurrentUser, kPschedLokal, "NonBestEffortLimit", 0)}),
         false, {"delkey " + At(kCurrentUser, kPschedLocal), "delkey " + At(kCurrentUser, kPschedLokal)}, no, false,
         Facts({NoKeyFact(kCurrentUser, kPschedLocal), NoKeyFact(kCurrentUser, kPschedLokal)})},
        {"26 when neither key exists", 26, none, false, no, no, false, none},
        {"26 when Psched has a subkey", 26, Facts({KeyFact(kCurrentUser, std::string(kPschedLocal) + "\\Sub")}), false,
         no, no, false, none},
        {"27 after it was applied", 27, Facts(OfficeFacts(1)), true,
         OfficeDeletions(kCurrentUser, kOfficeUser, 4) + OfficeDeletions(kUsers, kOfficeDefault, 4), no, false,
         [](MemoryPlatform& p) {
             for (const char* v : kOfficeValues) {
                 ApplyFacts(p.registry, {NoValueFact(kCurrentUser, kOfficeUser, v), NoValueFact(kUsers, kOfficeDefault, v)});
             }
         }},
        {"27 when the values under HKEY_CURRENT_USER were never written", 27,
         [](MemoryPlatform& p) {
             std::vector<Fact> f = OfficeFacts(1);
             ApplyFacts(p.registry, std::vector<Fact>(f.begin() + 4, f.end()));
         },
         false, no, no, false, none},
        {"27 when the second value under HKEY_USERS is missing", 27,
         Then(Facts(OfficeFacts(1)), Facts({NoValueFact(kUsers, kOfficeDefault, kOfficeValues[1])})), false,
         OfficeDeletions(kCurrentUser, kOfficeUser, 4) + OfficeDeletions(kUsers, kOfficeDefault, 1), no, false,
         [](MemoryPlatform& p) {
             for (const char* v : kOfficeValues) ApplyFacts(p.registry, {NoValueFact(kCurrentUser, kOfficeUser, v)});
             ApplyFacts(p.registry, {NoValueFact(kUsers, kOfficeDefault, kOfficeValues[0])});
         }},
        {"9 when ERSvc already runs", 9, none, true, no, Enable("ERSvc"), false, none},
        {"10 after it was applied", 10, Service("wuauserv", kServiceDisabled, false), true, no, Enable("wuauserv"),
         false, Service("wuauserv", kServiceAutoStart, true)},
        {"12 when Schedule is disabled but still runs", 12, Service("Schedule", kServiceDisabled, true), true, no,
         Enable("Schedule"), false, Service("Schedule", kServiceAutoStart, true)},
        {"25 sets upnphost to start automatically", 25, Service("upnphost", kServiceDemandStart, false), true, no,
         Enable("upnphost"), false, Service("upnphost", kServiceAutoStart, true)},
        {"11 when W32Time is not installed", 11, [](MemoryPlatform& p) { p.services.Uninstall("W32Time"); }, true,
         no, {"manager", "open W32Time", "manager", "open W32Time"}, false, none},
        {"12 when the service manager refuses", 12,
         Then(Service("Schedule", kServiceDisabled, false), [](MemoryPlatform& p) { p.services.RefuseManager(true); }),
         true, no, {"manager", "manager"}, false, none},
    };
    const struct {
        TweakId id;
        RegKey root;
        const char* key;
        const char* name;
        std::uint32_t applied, restored;
    } numbers[] = {
        {4, kLocalMachine, kErrorReporting, "DoReport", 0, 1},
        {5, kLocalMachine, kErrorReporting, "ShowUI", 0, 1},
        {7, kCurrentUser, kIeMain, "NoUpdateCheck", 1, 0},
        {8, kCurrentUser, kInetSettings, "EnableNegotiate", 0, 1},
        {19, kLocalMachine, kTerminalServer, "fAllowToGetHelp", 0, 1},
        {23, kLocalMachine, kMemoryManagement, "ClearPageFileAtShutdown", 1, 0},
    };
    for (const auto& n : numbers) {
        rows.push_back({std::to_string(n.id) + " writes " + n.name + " = " + std::to_string(n.restored), n.id,
                        Facts({DwordFact(n.root, n.key, n.name, n.applied)}), true, {Set(n.root, n.key, n.name)}, no,
                        false, Facts({DwordFact(n.root, n.key, n.name, n.restored)})});
    }
    for (TweakId id : {0, 13, 15, 16, 17, 18, 20, kLastTweak + 1, 100, -1}) {
        rows.push_back({std::to_string(id) + " cannot be undone", id, none, false, no, no, false, none});
    }
    return rows;
}

TEST(RestoreTweak, Table) {
    for (const RestoreRow& row : RestoreRows()) {
        SCOPED_TRACE(row.what);
        MemoryPlatform expected;
        InstallFreshXp(expected);
        row.setup(expected);
        row.expect(expected);

        Bench b(row.setup);
        EXPECT_EQ(row.result, b.engine.RestoreTweak(row.id));
        EXPECT_EQ(LowerAll(row.log), LowerAll(b.p.registry.Log()));
        EXPECT_EQ(row.services, b.p.services.Log());
        if (row.message) {
            ASSERT_EQ(1u, b.p.prompts.shown.size());
            EXPECT_EQ(kMessengerMissingText, b.p.prompts.shown[0].text);
            EXPECT_EQ("quietlynx", b.p.prompts.shown[0].caption);
            EXPECT_EQ(0u, b.p.prompts.shown[0].type);
            EXPECT_EQ(0u, b.p.prompts.shown[0].owner);
        } else {
            EXPECT_TRUE(b.p.prompts.shown.empty());
        }
        EXPECT_EQ(expected.registry.Dump(), b.p.registry.Dump());
        EXPECT_EQ(expected.services.Dump(), b.p.services.Dump());
        EXPECT_TRUE(b.p.system.starts.empty());
        EXPECT_TRUE(b.p.system.sleeps.empty());
        EXPECT_EQ(0, b.p.registry.OpenHandles());
        EXPECT_EQ(0, b.p.services.OpenHandles());
    }
}

TEST(RestoreTweak, MessengerEntryIsReadAndWrittenAsTheCatalogSays) {
    Bench b(Nothing());
    EXPECT_TRUE(b.engine.RestoreTweak(14));
    const Lines want = {"open " + At(kClassesRoot, kMessengerServer) + " 20019",
                        "query " + At(kClassesRoot, kMessengerServer) + " [] 128",
                        "open " + At(kCurrentUser, kRun) + " f003f", "set " + At(kCurrentUser, kRun) + " [MSMSGS]"};
    EXPECT_EQ(want, b.recorder.calls.size() >= 4 ? Lines(b.recorder.calls.begin(), b.recorder.calls.begin() + 4)
                                                 : b.recorder.calls);
    // The status query now finds the start entry: not in effect.
    EXPECT_FALSE(b.engine.QueryTweak(14));
}

// --- Round trip on a fresh XP system ---------------------------------------

struct TripRow {
    TweakId id;
    bool q0, applied, q1, restored, q2;
    std::vector<Fact> after;  // where the state after the restore differs from fresh XP
    const char* service;      // the service the row switches
    bool program;             // the row starts a system program: in memory only
};

void PrintTo(const TripRow& r, std::ostream* os) { *os << "id " << r.id; }

std::vector<TripRow> TripRows() {
    std::vector<Fact> office = {KeyFact(kCurrentUser, kOfficeUser), KeyFact(kUsers, kOfficeDefault)};
    for (const char* v : kOfficeValues) {
        office.push_back(NoValueFact(kCurrentUser, kOfficeUser, v));
        office.push_back(NoValueFact(kUsers, kOfficeDefault, v));
    }
    return {
        {0, false, true, true, false, true, {NoKeyFact(kLocalMachine, kAlexa)}, nullptr, false},
        {1, false, true, true, true, false, {}, nullptr, false},
        {2, false, true, true, true, false, {}, nullptr, false},
        {3, false, true, true, true, false, {}, nullptr, false},
        {4, false, true, true, true, false, {}, nullptr, false},
        {5, false, true, true, true, false, {}, nullptr, false},
        {6, false, true, true, true, false, {DwordFact(kCurrentUser, kWebcheck, "NoScheduledUpdates", 0)}, nullptr, false},
        {7, false, true, true, true, false, {DwordFact(kCurrentUser, kIeMain, "NoUpdateCheck", 0)}, nullptr, false},
        {8, false, true, true, true, false, {}, nullptr, false},
        {9, false, true, true, true, false, {}, "ERSvc", false},
        {10, false, true, true, true, false, {}, "wuauserv", false},
        {11, false, true, true, true, false, {}, "W32Time", false},
        {12, false, true, true, true, false, {}, "Schedule", false},
        {13, false, false, false, false, false, {}, nullptr, false},
        {14, false, true, true, true, false, {RunEntry(Padded(kMessengerPath, 128))}, nullptr, false},
        {15, false, true, true, false, true, {NoKeyFact(kClassesRoot, kMessengerServer)}, nullptr, true},
        {16, true, true, false, false, false, {}, nullptr, true},
        {19, false, true, true, true, false, {}, nullptr, false},
        {21, false, true, true, true, false, {TextFact(kLocalMachine, kW32TimeParams, "Type", "Ntp")}, nullptr, false},
        {22, false, true, true, true, false, {}, nullptr, false},
        {23, false, true, true, true, false, {}, nullptr, false},
        {24, false, true, true, true, false, {}, nullptr, false},
        {25, false, true, true, true, false, {}, "upnphost", false},
        {26, false, false, true, false, false,
         {KeyFact(kCurrentUser, kPolicyWindowsLocal), NoKeyFact(kCurrentUser, kPschedLocal),
          NoKeyFact(kCurrentUser, kPschedLokal)},
         nullptr, false},
        {27, false, true, true, true, false, office, nullptr, false},
        {17, false, false, false, false, false, {}, nullptr, false},
        {kLastTweak + 1, false, false, false, false, false, {}, nullptr, false},
        {-1, false, false, false, false, false, {}, nullptr, false},
    };
}

std::string IdName(const testing::TestParamInfo<TripRow>& info) {
    return info.param.id < 0 ? "minus" + std::to_string(-info.param.id) : std::to_string(info.param.id);
}

// Query, apply, query, restore, query: the five answers in order.
std::vector<bool> RunTrip(CTweakEngine& engine, TweakId id) {
    std::vector<bool> got;
    got.push_back(engine.QueryTweak(id));
    got.push_back(engine.ApplyTweak(id));
    got.push_back(engine.QueryTweak(id));
    got.push_back(engine.RestoreTweak(id));
    got.push_back(engine.QueryTweak(id));
    return got;
}
std::vector<bool> Answers(const TripRow& r) { return {r.q0, r.applied, r.q1, r.restored, r.q2}; }

class RoundTrip : public testing::TestWithParam<TripRow> {};

TEST_P(RoundTrip, OnFreshXp) {
    const TripRow& row = GetParam();
    MemoryPlatform expected;
    InstallFreshXp(expected);
    ApplyFacts(expected.registry, row.after);
    if (row.id == 16) expected.system.accounts.clear();

    MemoryPlatform p;
    InstallFreshXp(p);
    PlayPrograms(p);
    CTweakEngine engine;
    EXPECT_EQ(Answers(row), RunTrip(engine, row.id));
    EXPECT_EQ(expected.registry.Dump(), p.registry.Dump());
    EXPECT_EQ(expected.services.Dump(), p.services.Dump());
    EXPECT_EQ(expected.system.accounts, p.system.accounts);
    EXPECT_TRUE(p.prompts.shown.empty());
    EXPECT_EQ(0, p.registry.OpenHandles());
    EXPECT_EQ(0, p.services.OpenHandles());
}

INSTANTIATE_TEST_SUITE_P(EveryId, RoundTrip, testing::ValuesIn(TripRows()), IdName);

#ifdef _WIN32
// The same rows against the Wine prefix's registry and service manager. The
// programs are not started (the system seam stays in memory) and no message
// box may show, so those rows stay in memory. Every value and key of fresh XP
// is saved first and put back afterwards, together with the service's start
// type.

bool Overridden(const Fact& f, const std::vector<Fact>& after) {
    const std::string fk = Lower(f.key);
    for (const Fact& a : after) {
        if (a.root != f.root) continue;
        const std::string ak = Lower(a.key);
        const bool keyLevel = a.kind == Fact::Key || a.kind == Fact::NoKey;
        if (ak == fk && (keyLevel || Lower(a.name) == Lower(f.name))) return true;
        if (ak.compare(0, fk.size() + 1, fk + "\\") == 0) return true;  // something below it is asserted
        if (a.kind == Fact::NoKey && fk.compare(0, ak.size() + 1, ak + "\\") == 0) return true;
    }
    return false;
}

class RoundTripUnderWine : public testing::TestWithParam<TripRow> {};

TEST_P(RoundTripUnderWine, AgainstTheRealSystem) {
    const TripRow& row = GetParam();
    if (row.program) GTEST_SKIP() << "starts a system program; runs in memory only";
    if (row.service && !ServiceInstalled(row.service)) {
        GTEST_SKIP() << row.service << " is not installed in this prefix";
    }
    SystemSnapshot snapshot;
    for (const Fact& f : FreshXpRegistry()) {
        if (f.kind == Fact::Value || f.kind == Fact::NoValue) {
            snapshot.SaveValue(f.root, f.key, f.name);
        } else {
            snapshot.SaveKey(f.root, f.key);
        }
    }
    for (const Fact& f : row.after) snapshot.SaveKey(f.root, f.key);
    if (row.service) snapshot.SaveService(row.service);

    {
        MemorySystem system;
        MemoryPrompts prompts;
        const Platform& real = Win32Platform();
        ScopedPlatform scope(Platform{real.registry, real.services, &system, &prompts});
        for (const Fact& f : FreshXpRegistry()) {
            if (f.kind == Fact::NoKey) DeleteTree(f.root, f.key);
        }
        ApplyFacts(*real.registry, FreshXpRegistry());
        if (row.service) {
            ASSERT_TRUE(StartServiceAutomatically(row.service));
        }

        CTweakEngine engine;
        EXPECT_EQ(Answers(row), RunTrip(engine, row.id));
        for (const Fact& f : FreshXpRegistry()) {
            if (!Overridden(f, row.after)) {
                EXPECT_EQ("", CheckFact(*real.registry, f));
            }
        }
        for (const Fact& f : row.after) EXPECT_EQ("", CheckFact(*real.registry, f));
        if (row.service) {
            CServiceManager services;
            EXPECT_EQ(StartType::Auto, services.GetStartType(row.service));
        }
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_TRUE(system.starts.empty());
    }
    snapshot.Restore();
    EXPECT_EQ(std::vector<std::string>{}, snapshot.Differences());
}

INSTANTIATE_TEST_SUITE_P(EveryId, RoundTripUnderWine, testing::ValuesIn(TripRows()), IdName);
#endif

}  // namespace
