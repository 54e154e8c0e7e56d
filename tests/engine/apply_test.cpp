// ApplyTweak for every id of the catalog and for ids outside it, on a fresh
// XP system and on systems that differ from it in the ways the tweaks care
// about: what is written and deleted in which order, which key texts and
// access rights reach the registry, which service calls are made, which
// programs start and how long the engine waits, and the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "tests/engine/fresh_xp.h"
#include "tests/engine/recording_registry.h"

using namespace ql;
using namespace qltest;
using namespace qltest::path;

namespace {

using Lines = std::vector<std::string>;
using Edit = std::function<void(MemoryPlatform&)>;

std::string R(RegKey root) {
    switch (root) {
        case kClassesRoot: return "HKCR";
        case kCurrentUser: return "HKCU";
        case kLocalMachine: return "HKLM";
        case kUsers: return "HKU";
    }
    return "?";
}
std::string At(RegKey root, const std::string& key) { return R(root) + "\\" + key; }

// MemoryRegistry::Log() lines.
std::string Set(RegKey r, const std::string& key, const std::string& name) {
    return "set " + At(r, key) + " [" + name + "]";
}
std::string DelVal(RegKey r, const std::string& key, const std::string& name) {
    return "delval " + At(r, key) + " [" + name + "]";
}
std::string DelKey(RegKey r, const std::string& key) { return "delkey " + At(r, key); }

// KeyTextRegistry lines: the texts exactly as the engine passes them.
std::string OpenAll(RegKey r, const std::string& key) { return "open " + At(r, key) + " f003f"; }
std::string OpenRead(RegKey r, const std::string& key) { return "open " + At(r, key) + " 20019"; }

// The keys of a chain, each below the previous one, as full paths.
Lines ChainPaths(RegKey r, std::string base, const Lines& names) {
    Lines out;
    for (const auto& n : names) {
        base += "\\" + n;
        out.push_back(At(r, base));
    }
    return out;
}
// What the recorder sees of a chain: the base opened, each name created with
// KEY_CREATE_SUB_KEY.
Lines ChainCalls(RegKey r, const std::string& base, const Lines& names) {
    Lines out = {OpenAll(r, base)};
    for (const auto& p : ChainPaths(r, base, names)) out.push_back("create " + p + " 4");
    return out;
}
// What the store logs of a chain: the keys it made.
Lines ChainLog(RegKey r, const std::string& base, const Lines& names) {
    Lines out;
    for (const auto& p : ChainPaths(r, base, names)) out.push_back("create " + p);
    return out;
}

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Lines kPschedNames = {"Group Policy Objects", "LocalMachine", "Software", "Policies",
                            "Microsoft",            "Windows",      "Psched"};
const Lines kOfficeNames = {"Office", "10.0", "Common"};

Lines OfficeSets(RegKey r, const std::string& key) {
    Lines out;
    for (const char* v : kOfficeValues) out.push_back(Set(r, key, v));
    return out;
}
Lines OfficeOpens(RegKey r, const std::string& key) { return Lines(4, OpenAll(r, key)); }

Lines Disable(const std::string& name) {
    return {"manager", "open " + name, "query " + name, "change " + name + " 4",
            "manager", "open " + name, "control " + name + " 1"};
}

// Expected state edits.
Edit Facts(std::vector<Fact> facts) {
    return [facts](MemoryPlatform& p) { ApplyFacts(p.registry, facts); };
}
Edit Disabled(const std::string& name) {
    return [name](MemoryPlatform& p) {
        p.services.Find(name)->startType = kServiceDisabled;
        p.services.Find(name)->running = false;
    };
}
Edit Nothing() {
    return [](MemoryPlatform&) {};
}

// Programs by their full path in the system folder, never by a bare name.
const std::string kRunDll32 = "C:\\WINDOWS\\system32\\RunDll32.exe";
const std::string kRemoval =
    kRunDll32 + "|advpack.dll,LaunchINFSection C:\\WINDOWS\\INF\\msmsgs.inf,BLC.Remove|C:\\WINDOWS";
const std::string kNetDelete = "C:\\WINDOWS\\system32\\net.exe| user SUPPORT_388945a0 /delete|(none)";

Edit SystemRoot(std::uint32_t type, std::vector<std::uint8_t> bytes) {
    return Facts({ValueFact(kLocalMachine, kWindowsNt, "SystemRoot", type, std::move(bytes))});
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}
Lines LowerAll(Lines v) {
    for (auto& s : v) s = Lower(s);
    return v;
}

struct ApplyRow {
    std::string what;
    TweakId id;
    Edit setup;  // on top of fresh XP
    bool result;
    Lines log;       // MemoryRegistry::Log(), compared without letter case
    Lines opens;     // keys opened and created, exact texts and access
    Lines services;  // MemoryServices::Log()
    Lines starts;    // file|parameters|directory
    std::vector<std::uint32_t> sleeps;
    Edit expect;  // the state afterwards, as edits of the state before
};

std::vector<ApplyRow> Rows() {
    const Edit none = Nothing();
    const Lines no;
    std::vector<ApplyRow> rows = {
        {"0 deletes the Alexa key", 0, none, true, {DelKey(kLocalMachine, kAlexa)},
         {OpenAll(kLocalMachine, kAlexaParent)}, no, no, {}, Facts({NoKeyFact(kLocalMachine, kAlexa)})},
        {"0 when the Alexa key is gone", 0, Facts({NoKeyFact(kLocalMachine, kAlexa)}), false, no,
         {OpenAll(kLocalMachine, kAlexaParent)}, no, no, {}, none},
        {"0 when its key has a subkey", 0, Facts({KeyFact(kLocalMachine, std::string(kAlexa) + "\\Sub")}),
         false, no, {OpenAll(kLocalMachine, kAlexaParent)}, no, no, {}, none},
    };
    struct Write {
        TweakId id;
        RegKey root;
        const char* key;
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> bytes;
    };
    const Write writes[] = {
        {1, kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, {0}},
        {2, kCurrentUser, kPrefs, "SendUserGUID", kRegBinary, {0}},
        {3, kCurrentUser, kPrefs, "UpgradeCodecPrompt", kRegBinary, {0}},
        {4, kLocalMachine, kErrorReporting, "DoReport", kRegDword, DwordBytes(0)},
        {5, kLocalMachine, kErrorReporting, "ShowUI", kRegDword, DwordBytes(0)},
        {6, kCurrentUser, kWebcheck, "NoScheduledUpdates", kRegDword, DwordBytes(1)},
        {7, kCurrentUser, kIeMain, "NoUpdateCheck", kRegDword, DwordBytes(1)},
        {8, kCurrentUser, kInetSettings, "EnableNegotiate", kRegDword, DwordBytes(0)},
        {19, kLocalMachine, kTerminalServer, "fAllowToGetHelp", kRegDword, DwordBytes(0)},
        {21, kLocalMachine, kW32TimeParams, "Type", kRegSz, TextBytes("NoSync")},
        {22, kLocalMachine, kExplorerAdvanced, "EnableBalloonTips", kRegDword, DwordBytes(0)},
        {23, kLocalMachine, kMemoryManagement, "ClearPageFileAtShutdown", kRegDword, DwordBytes(1)},
        {24, kLocalMachine, kOutlookExpress, "Hide Messenger", kRegDword, DwordBytes(2)},
    };
    for (const Write& w : writes) {
        rows.push_back({std::to_string(w.id) + " writes " + w.name, w.id, none, true, {Set(w.root, w.key, w.name)},
                        {OpenAll(w.root, w.key)}, no, no, {},
                        Facts({ValueFact(w.root, w.key, w.name, w.type, w.bytes)})});
    }
    const struct {
        TweakId id;
        const char* name;
    } services[] = {{9, "ERSvc"}, {10, "wuauserv"}, {11, "W32Time"}, {12, "Schedule"}, {25, "upnphost"}};
    for (const auto& s : services) {
        rows.push_back({std::to_string(s.id) + " disables and stops " + s.name, s.id, none, true, no, no,
                        Disable(s.name), no, {}, Disabled(s.name)});
    }
    const Lines officeUser = ChainCalls(kCurrentUser, kUserPolicies, kOfficeNames);
    const Lines officeDefault = ChainCalls(kUsers, kDefaultPolicies, kOfficeNames);
    const Lines officeCreated =
        ChainLog(kCurrentUser, kUserPolicies, kOfficeNames) + ChainLog(kUsers, kDefaultPolicies, kOfficeNames);
    const Lines officeSets = OfficeSets(kCurrentUser, kOfficeUser) + OfficeSets(kUsers, kOfficeDefault);
    const Lines officeOpens = officeUser + officeDefault + OfficeOpens(kCurrentUser, kOfficeUser) +
                              OfficeOpens(kUsers, kOfficeDefault);
    std::vector<Fact> officeValues;
    for (const char* v : kOfficeValues) officeValues.push_back(DwordFact(kCurrentUser, kOfficeUser, v, 1));
    for (const char* v : kOfficeValues) officeValues.push_back(DwordFact(kUsers, kOfficeDefault, v, 1));

    const std::vector<ApplyRow> more = {
        {"9 when ERSvc is not installed", 9, [](MemoryPlatform& p) { p.services.Uninstall("ERSvc"); }, true, no,
         no, {"manager", "open ERSvc", "manager", "open ERSvc"}, no, {}, none},
        {"10 when wuauserv is already stopped", 10,
         [](MemoryPlatform& p) { p.services.Find("wuauserv")->running = false; }, true, no, no,
         Disable("wuauserv"), no, {}, Disabled("wuauserv")},
        {"12 when the service manager refuses", 12, [](MemoryPlatform& p) { p.services.RefuseManager(true); },
         true, no, no, {"manager", "manager"}, no, {}, none},
        {"6 without the Webcheck key writes nothing", 6, Facts({NoKeyFact(kCurrentUser, kWebcheck)}), true, no,
         {OpenAll(kCurrentUser, kWebcheck)}, no, no, {}, none},
        {"4 without the right to change the key", 4,
         [](MemoryPlatform& p) { p.registry.RefuseAccess(kLocalMachine, kErrorReporting, kKeySetValue); }, true,
         no, {OpenAll(kLocalMachine, kErrorReporting)}, no, no, {}, none},
        {"13 does nothing", 13, none, false, no, no, no, no, {}, none},
        {"14 deletes Messenger's start entry", 14, none, true, {DelVal(kCurrentUser, kRun, "MSMSGS")},
         {OpenAll(kCurrentUser, kRun)}, no, no, {}, Facts({NoValueFact(kCurrentUser, kRun, "MSMSGS")})},
        {"14 without the start entry", 14, Facts({NoValueFact(kCurrentUser, kRun, "MSMSGS")}), false, no,
         {OpenAll(kCurrentUser, kRun)}, no, no, {}, none},
        {"15 starts the removal and waits", 15, none, true, no, {OpenRead(kLocalMachine, kWindowsNt)}, no,
         {kRemoval}, {10000}, none},
        {"15 waits also when the start fails", 15, [](MemoryPlatform& p) { p.system.startSucceeds = false; },
         true, no, {OpenRead(kLocalMachine, kWindowsNt)}, no, {kRemoval}, {10000}, none},
        {"15 with SystemRoot as an expandable text", 15, SystemRoot(2, TextBytes("D:\\WINNT")), true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no,
         {kRunDll32 + "|advpack.dll,LaunchINFSection D:\\WINNT\\INF\\msmsgs.inf,BLC.Remove|D:\\WINNT"}, {10000},
         none},
        {"15 with SystemRoot of 127 characters", 15, SystemRoot(kRegSz, TextBytes(std::string(127, 'W'))), true,
         no, {OpenRead(kLocalMachine, kWindowsNt)}, no,
         {kRunDll32 + "|advpack.dll,LaunchINFSection " + std::string(127, 'W') + "\\INF\\msmsgs.inf,BLC.Remove|" +
          std::string(127, 'W')},
         {10000}, none},
        {"15 with SystemRoot of 127 bytes stored without its zero", 15,
         SystemRoot(kRegSz, std::vector<std::uint8_t>(127, 'W')), true, no, {OpenRead(kLocalMachine, kWindowsNt)}, no,
         {kRunDll32 + "|advpack.dll,LaunchINFSection " + std::string(127, 'W') + "\\INF\\msmsgs.inf,BLC.Remove|" +
          std::string(127, 'W')},
         {10000}, none},
        {"15 with SystemRoot of 128 characters starts nothing", 15,
         SystemRoot(kRegSz, TextBytes(std::string(128, 'W'))), true, no, {OpenRead(kLocalMachine, kWindowsNt)},
         no, no, {10000}, none},
        {"15 with SystemRoot of 128 bytes and no zero starts nothing", 15,
         SystemRoot(kRegSz, std::vector<std::uint8_t>(128, 'W')), true, no, {OpenRead(kLocalMachine, kWindowsNt)},
         no, no, {10000}, none},
        {"15 with SystemRoot of 200 bytes starts nothing", 15, SystemRoot(kRegSz, TextBytes(std::string(199, 'W'))),
         true, no, {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 with an empty SystemRoot starts nothing", 15, SystemRoot(kRegSz, TextBytes("")), true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 with a SystemRoot of no bytes starts nothing", 15, SystemRoot(kRegSz, {}), true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 with SystemRoot as a number starts nothing", 15, SystemRoot(kRegDword, TextBytes("C:")), true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 without SystemRoot starts nothing", 15, Facts({NoValueFact(kLocalMachine, kWindowsNt, "SystemRoot")}),
         true, no, {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 without the key of SystemRoot starts nothing", 15, Facts({NoKeyFact(kLocalMachine, kWindowsNt)}), true,
         no, {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"15 when SystemRoot may not be read starts nothing", 15,
         [](MemoryPlatform& p) { p.registry.RefuseAccess(kLocalMachine, kWindowsNt, kKeyQueryValue); }, true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"16 on Professional with the account deletes it", 16, none, true, no, no, no, {kNetDelete}, {}, none},
        {"16 when the system folder cannot be read starts nothing", 16,
         [](MemoryPlatform& p) { p.system.systemFolder.clear(); }, true, no, no, no, no, {}, none},
        {"16 with a system folder that ends in a backslash", 16,
         [](MemoryPlatform& p) { p.system.systemFolder = "E:\\"; }, true, no, no, no,
         {"E:\\net.exe| user SUPPORT_388945a0 /delete|(none)"}, {}, none},
        {"15 when the system folder cannot be read starts nothing but waits", 15,
         [](MemoryPlatform& p) { p.system.systemFolder.clear(); }, true, no, {OpenRead(kLocalMachine, kWindowsNt)},
         no, no, {10000}, none},
        {"15 with a system folder of 259 characters", 15,
         [](MemoryPlatform& p) { p.system.systemFolder = std::string(259, 'S'); }, true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no,
         {std::string(259, 'S') + "\\RunDll32.exe|advpack.dll,LaunchINFSection C:\\WINDOWS\\INF\\msmsgs.inf,"
                                  "BLC.Remove|C:\\WINDOWS"},
         {10000}, none},
        {"15 with a system folder too long for its buffer starts nothing", 15,
         [](MemoryPlatform& p) { p.system.systemFolder = std::string(260, 'S'); }, true, no,
         {OpenRead(kLocalMachine, kWindowsNt)}, no, no, {10000}, none},
        {"16 on Home Edition", 16, [](MemoryPlatform& p) { p.system.suiteMask = 0x0300; }, true, no, no, no, no,
         {}, none},
        {"16 on an unknown edition", 16, [](MemoryPlatform& p) { p.system.suiteMask = 0x0110; }, true, no, no, no,
         no, {}, none},
        {"16 when the version query fails", 16, [](MemoryPlatform& p) { p.system.versionQueryFails = true; }, true,
         no, no, no, no, {}, none},
        {"16 after the account is gone", 16, [](MemoryPlatform& p) { p.system.accounts.clear(); }, true, no, no,
         no, no, {}, none},
        {"26 creates the policy chain, writes and is false", 26, none, false,
         ChainLog(kCurrentUser, kCurrentVersion, kPschedNames) + Lines{Set(kCurrentUser, kPschedLocal,
                                                                          "NonBestEffortLimit")},
         ChainCalls(kCurrentUser, kCurrentVersion, kPschedNames) + Lines{OpenAll(kCurrentUser, kPschedLocal)}, no,
         no, {}, Facts({DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 0)})},
        {"26 when part of the chain exists", 26,
         Facts({KeyFact(kCurrentUser, std::string(kGroupPolicyObjects) + "\\LocalMachine")}), false,
         ChainLog(kCurrentUser, std::string(kGroupPolicyObjects) + "\\LocalMachine",
                  {"Software", "Policies", "Microsoft", "Windows", "Psched"}) +
             Lines{Set(kCurrentUser, kPschedLocal, "NonBestEffortLimit")},
         ChainCalls(kCurrentUser, kCurrentVersion, kPschedNames) + Lines{OpenAll(kCurrentUser, kPschedLocal)}, no,
         no, {}, Facts({DwordFact(kCurrentUser, kPschedLocal, "NonBestEffortLimit", 0)})},
        {"27 creates both chains and writes eight values", 27, none, true, officeCreated + officeSets, officeOpens,
         no, no, {}, Facts(officeValues)},
        {"27 without Office XP writes all the same", 27,
         Facts({NoValueFact(kLocalMachine, kOfficeInstall, "InstallCount")}), true, officeCreated + officeSets,
         officeOpens, no, no, {}, Facts(officeValues)},
        {"27 without the policy keys creates and writes nothing", 27,
         Facts({NoKeyFact(kCurrentUser, kUserPolicies), NoKeyFact(kUsers, kDefaultPolicies)}), true, no,
         Lines{OpenAll(kCurrentUser, kUserPolicies), OpenAll(kUsers, kDefaultPolicies)} +
             OfficeOpens(kCurrentUser, kOfficeUser) + OfficeOpens(kUsers, kOfficeDefault),
         no, no, {}, none},
    };
    rows.insert(rows.end(), more.begin(), more.end());
    for (TweakId id : {17, 18, 20, kLastTweak + 1, 100, -1, 0x7FFFFFFF, -2147483647 - 1}) {
        rows.push_back({std::to_string(id) + " is not in the catalog", id, none, false, no, no, no, no, {}, none});
    }
    return rows;
}

std::string StartText(const MemorySystem::Start& s) {
    return s.file + "|" + s.parameters + "|" + (s.hasDirectory ? s.directory : "(none)");
}

TEST(ApplyTweak, EveryIdOnFreshXpAndItsVariants) {
    for (const ApplyRow& row : Rows()) {
        SCOPED_TRACE(row.what);
        MemoryPlatform expected;
        InstallFreshXp(expected);
        row.setup(expected);
        row.expect(expected);

        MemoryPlatform p;
        InstallFreshXp(p);
        row.setup(p);
        p.registry.ClearLog();
        p.services.ClearLog();
        KeyTextRegistry recorder(p.registry);
        ScopedPlatform scope(Platform{&recorder, &p.services, &p.system, &p.prompts});

        CTweakEngine engine;
        EXPECT_EQ(row.result, engine.ApplyTweak(row.id));

        EXPECT_EQ(LowerAll(row.log), LowerAll(p.registry.Log()));
        Lines opens;
        for (const auto& c : recorder.calls) {
            if (c.rfind("open ", 0) == 0 || c.rfind("create ", 0) == 0) opens.push_back(c);
        }
        EXPECT_EQ(row.opens, opens);
        EXPECT_EQ(row.services, p.services.Log());
        Lines starts;
        for (const auto& s : p.system.starts) {
            starts.push_back(StartText(s));
            EXPECT_EQ(60u, s.cbSize);
            EXPECT_EQ(0x40u, s.fMask);
            EXPECT_EQ(0u, s.hwnd);
            EXPECT_FALSE(s.hasVerb);
            EXPECT_EQ(0, s.show);
        }
        EXPECT_EQ(row.starts, starts);
        EXPECT_EQ(row.sleeps, p.system.sleeps);
        // The wait comes after the start.
        if (!row.sleeps.empty() && !row.starts.empty()) {
            EXPECT_EQ("sleep 10000", p.system.events.back());
        }

        EXPECT_EQ(expected.registry.Dump(), p.registry.Dump());
        EXPECT_EQ(expected.services.Dump(), p.services.Dump());
        EXPECT_EQ(expected.system.accounts, p.system.accounts);
        EXPECT_TRUE(p.prompts.shown.empty());
        EXPECT_EQ(0, p.registry.OpenHandles());
        EXPECT_EQ(0, p.services.OpenHandles());
    }
}

TEST(ApplyTweak, TwiceLeavesWhatOnceLeaves) {
    for (TweakId id : {1, 2, 3, 4, 5, 6, 7, 8, 19, 21, 22, 23, 24, 26, 27, 9, 10, 11, 12, 25}) {
        SCOPED_TRACE(id);
        MemoryPlatform p;
        InstallFreshXp(p);
        CTweakEngine engine;
        const bool first = engine.ApplyTweak(id);
        const std::string once = p.registry.Dump() + p.services.Dump();
        EXPECT_EQ(first, engine.ApplyTweak(id));
        EXPECT_EQ(once, p.registry.Dump() + p.services.Dump());
        EXPECT_EQ(id != 26, first);
    }
}

TEST(ApplyTweak, TheSecondRemovalOfAlexaIsFalse) {
    MemoryPlatform p;
    InstallFreshXp(p);
    CTweakEngine engine;
    EXPECT_TRUE(engine.ApplyTweak(0));
    EXPECT_FALSE(engine.ApplyTweak(0));
    EXPECT_FALSE(p.registry.KeyExists(kLocalMachine, kAlexa));
    EXPECT_TRUE(p.registry.KeyExists(kLocalMachine, kAlexaParent));
}

}  // namespace
