// quietlynx-cli.exe under Wine against the prefix's real registry and
// service manager: apply with a backup and undo leave every touched value,
// key and start type as before, on prepared and on random systems; plan
// lists exactly the calls apply reports as done; status agrees with the
// engine's QueryTweak; the exported file, imported with the platform's own
// regedit, gives what apply gives; texts outside the ANSI code page and
// wide file names come through exactly; bad arguments, damaged, forged and
// oversized backups change nothing; a table of commands gives the documented
// standard output, standard error and exit codes; JSON carries any text; a
// lost output and missing rights are no success; every id converges on
// three before-states (a second apply, restore or undo makes no call and
// logs none), every JSON document parses strictly, and the log is only
// appended to; day by day, the records folder holds each run's signed
// backup, log lines and history line, and check and status name the drift.
// Every test puts the prefix back as it found it.
//
// Id 15 is left out of the round trips: where Messenger were registered it
// would start RunDll32.exe on the prefix's missing msmsgs.inf and wait ten
// seconds; the native tests cover it, and one test here shows that without
// Messenger nothing starts.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

#include "app/command_line.h"
#include "cli/formats/backup_auth.h"
#include "cli/run_records.h"
#include "engine/catalog.h"
#include "platform/win32/win32_platform.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/wine_process.h"
#include "tests/cli/wine_records.h"
#include "tests/cli/wine_snapshot.h"
#include "tests/engine/catalog_places.h"
#include "tests/engine/fresh_xp.h"
#include "tests/support/xp_paths.h"
#include "tests/support/catalog_runs.h"

namespace {

using namespace qltest;

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kWebcheck[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck";
const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kInetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kMemory[] = "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kOutlook[] = "Software\\Microsoft\\Outlook Express";
const char kOfficeInstall[] = "Software\\Microsoft\\Office\\10.0\\Common\\InstallRoot";

std::string NoCr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t start = 0;
    const std::string t = NoCr(text);
    while (start < t.size()) {
        std::size_t nl = t.find('\n', start);
        if (nl == std::string::npos) nl = t.size();
        const std::string line = t.substr(start, nl - start);
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line.substr(prefix.size()));
        start = nl + 1;
    }
    return out;
}

std::vector<std::string> PlannedChanges(const std::string& plan) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(plan, "  change: ")) out.push_back(l.substr(0, l.rfind("  (")));
    return out;
}

// Text the child wrote to a redirected output: the console's output code
// page, which for a new console is the OEM code page.
std::string InConsoleCodePage(const wchar_t* text) {
    const UINT cp = GetOEMCP();
    const int n = WideCharToMultiByte(cp, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(cp, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

std::vector<std::string> SuccessfulCalls(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(report, "apply ")) {
        const std::size_t arrow = l.rfind(" -> ");
        if (arrow == std::string::npos || l.substr(arrow) != " -> 0 (ok)") continue;
        const std::size_t colon = l.find(": ");
        out.push_back(l.substr(colon + 2, arrow - colon - 2));
    }
    return out;
}

std::vector<TweakId> CatalogIds() {
    std::vector<TweakId> ids;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) ids.push_back(e->id);
    return ids;
}

// The ids the command line accepts, without the Messenger removal.
std::vector<TweakId> TestIds() {
    std::vector<TweakId> ids;
    for (TweakId id : CatalogIds()) {
        if (id != 15 && ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id))) ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> Args(const std::string& command, const std::vector<TweakId>& ids,
                              const std::vector<std::string>& before = {}) {
    std::vector<std::string> a = {command};
    a.insert(a.end(), before.begin(), before.end());
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

std::string Describe(const std::vector<TweakId>& ids) {
    std::string s;
    for (TweakId id : ids) s += " " + std::to_string(id);
    return s;
}

// --- prepared systems ---

// A fresh XP, each fact in the views where it is read; the two services on
// demand, Automatic Updates running.
void KeysPresent() {
    LayFacts(PrefixFreshXp());
    SetService("wuauserv", ServiceSnap{SERVICE_DEMAND_START, true});
    SetService("Schedule", ServiceSnap{SERVICE_DEMAND_START, false});
}

void KeysMissing() {
    for (const char* k : {"Software\\Microsoft\\MediaPlayer", kWebcheck, "Software\\Policies",
                          "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects"}) {
        RemoveTree(HKEY_CURRENT_USER, k);
    }
    for (const char* k : {"SOFTWARE\\Microsoft\\PCHealth", kTerminalServer, "SYSTEM\\CurrentControlSet\\Services\\W32Time",
                          kAdvanced, kOutlook, ql::catalog::kAlexaParent}) {
        RemoveTree(HKEY_LOCAL_MACHINE, k);
    }
    RemoveTree(HKEY_USERS, ".DEFAULT\\Software\\Policies");
    RemoveValue(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS");
    RemoveValue(HKEY_CURRENT_USER, kIeMain, "NoUpdateCheck");
    RemoveValue(HKEY_CURRENT_USER, kInetSettings, "EnableNegotiate");
    RemoveValue(HKEY_LOCAL_MACHINE, kMemory, "ClearPageFileAtShutdown");
    SetService("wuauserv", ServiceSnap{SERVICE_DISABLED, false});
    SetService("Schedule", ServiceSnap{SERVICE_DISABLED, false});
}

void OtherTypes() {
    KeysPresent();
    PutValue(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", REG_DWORD, {1, 0, 0, 0});
    PutText(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", "1");
    PutValue(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    PutValue(HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates", REG_BINARY, std::vector<BYTE>(16, 0x5A));
    PutValue(HKEY_CURRENT_USER, kInetSettings, "EnableNegotiate", REG_EXPAND_SZ, {'%', 'x', '%', 0});
    PutValue(HKEY_LOCAL_MACHINE, kTerminalServer, "fAllowToGetHelp", REG_DWORD, {1, 0});
    PutValue(HKEY_LOCAL_MACHINE, kOutlook, "Hide Messenger", REG_BINARY, {});
    PutValue(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
    PutText(HKEY_LOCAL_MACHINE, kW32TimeParams, "Type", std::string(300, 'T'));
    PutValue(HKEY_LOCAL_MACHINE, ql::catalog::kAlexaKey, "", REG_BINARY, {0, 1, 2});
    PutDword(HKEY_CURRENT_USER, std::string(ql::catalog::kPschedBase) + "\\Group Policy Objects\\LocalMachine",
             "Foreign", 7);
    PutDword(HKEY_CURRENT_USER, std::string(ql::catalog::kOfficePolicyBaseUser) + "\\Office\\10.0", "Foreign", 8);
    SetService("wuauserv", ServiceSnap{SERVICE_DISABLED, false});
}

void AlexaWithASubkey() {
    KeysPresent();
    MakeKey(HKEY_LOCAL_MACHINE, std::string(ql::catalog::kAlexaKey) + "\\Sub");
    PutDword(HKEY_LOCAL_MACHINE, std::string(ql::catalog::kAlexaKey) + "\\Sub", "Inner", 3);
}

struct Prepared {
    const char* name;
    void (*prepare)();
};
const Prepared kPrepared[] = {
    {"keys present, services on demand", KeysPresent},
    {"keys missing, services disabled", KeysMissing},
    {"values of other types", OtherTypes},
    {"the Alexa key with a subkey", AlexaWithASubkey},
};

// The one refusal a prepared system can hold: the Alexa key with a subkey of
// its own, which the registry does not delete (access denied).
bool OnlyTheAlexaKeyRefused(const std::string& report) {
    for (const std::string& l : Lines(report, "apply ")) {
        // On 64-bit Windows the key is deleted in both views; the 32-bit
        // view's is named by its Wow6432Node path.
        if (l.find(", refused") != std::string::npos &&
            l.find(": delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080") ==
                std::string::npos &&
            l.find(": delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet "
                   "Explorer\\Extensions\\{c95fe080") == std::string::npos) {
            return false;
        }
    }
    return true;
}

// apply --backup, then undo: the prefix as before; plan names exactly the
// calls apply reports as done.
void ExpectRoundTrip(const std::vector<TweakId>& ids, const std::string& what) {
    const PrefixSnap before = SnapPrefix();
    TempPath backup(".txt");
    const RunResult check = RunCli(Args("check", ids));
    const RunResult plan = RunCli(Args("plan", ids));
    ASSERT_TRUE(plan.code == 0 || plan.code == 3) << what << "\n" << plan.err;
    const RunResult apply = RunCli(Args("apply", ids, {"--backup", backup.Get()}));
    // 1: an id the prefix cannot take (a missing key or service) is not reached.
    ASSERT_TRUE(apply.code == 0 || apply.code == 1) << what << "\n" << apply.err;
    EXPECT_TRUE(OnlyTheAlexaKeyRefused(apply.out)) << what << "\n" << apply.out;
    EXPECT_EQ(PlannedChanges(plan.out), SuccessfulCalls(apply.out))
        << what << ", ids" << Describe(ids) << "\n--- plan\n" << NoCr(plan.out) << "--- apply\n" << NoCr(apply.out);
    // Changes pending (3) whenever apply changed the prefix; either way
    // what check said before.
    if (!(before == SnapPrefix())) {
        EXPECT_EQ(3u, plan.code) << what << ", ids" << Describe(ids) << "\n" << NoCr(plan.out);
    }
    EXPECT_EQ(check.code, plan.code) << what << ", ids" << Describe(ids) << "\n" << NoCr(check.out) << NoCr(plan.out);
    const RunResult undo = RunCli({"undo", backup.Get()});
    EXPECT_EQ(0u, undo.code) << what << "\n" << undo.err;
    const PrefixSnap after = SnapPrefix();
    EXPECT_TRUE(before == after) << what << ", ids" << Describe(ids) << "\n"
                                 << Diff(before, after) << "--- apply\n" << NoCr(apply.out) << "--- undo\n"
                                 << NoCr(undo.out) << NoCr(undo.err);
}

// The systems here stand on "keys present" being the engine tests' fresh XP:
// after every id the command line takes was applied (Office XP installed for
// the time, so that its policies are written too), the preparation brings
// back each fact in each view it is read in. And it lays down nothing the
// guard does not put back: a fact outside its areas already holds.
TEST(CliWine, KeysPresentIsTheEnginesFreshXp) {
    PrefixGuard guard;
    const std::vector<Fact> facts = PrefixFreshXp();
    ASSERT_FALSE(facts.empty());
    for (const Fact& f : facts) {
        if (!AreaOf(RootOf(f), f.key)) {
            EXPECT_EQ("", CheckFactInPrefix(f)) << "outside the guard's areas";
        }
    }
    KeysPresent();
    for (const Fact& f : FreshXpRegistry()) {
        if (f.key == xppath::kOfficeInstall) LayFact(f);
    }
    const RunResult apply = RunCli(Args("apply", TestIds()));
    ASSERT_TRUE(apply.code == 0 || apply.code == 1) << NoCr(apply.out) << NoCr(apply.err);
    std::string changed;
    for (const Fact& f : facts) changed += CheckFactInPrefix(f);
    EXPECT_NE("", changed) << "apply changed none of the facts";
    KeysPresent();
    for (const Fact& f : facts) EXPECT_EQ("", CheckFactInPrefix(f));
}

// In a 64-bit prefix the set-up helpers write each place in the views where
// it is read (WhereRead): those must be the views the catalog has the engine
// reach it in, for every fact laid and every place the catalog names.
TEST(CliWine, TheSetUpWritesWhereTheCatalogReads) {
    if (PrefixViews().size() == 1) GTEST_SKIP() << "one view: nothing to choose";
    auto viewsOf = [](ql::PlaceView v) {
        switch (v) {
            case ql::PlaceView::Shared: return std::vector<REGSAM>{0};
            case ql::PlaceView::Bits64: return std::vector<REGSAM>{KEY_WOW64_64KEY};
            case ql::PlaceView::Bits32: return std::vector<REGSAM>{KEY_WOW64_32KEY};
            case ql::PlaceView::Both: break;
        }
        return std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    };
    std::vector<CatalogPlace> places = CatalogPlaces();
    ASSERT_FALSE(places.empty());
    for (const Fact& f : FreshXpRegistry()) places.push_back({f.root, f.key, CatalogView(f.root, f.key)});
    for (const CatalogPlace& p : places) {
        const HKEY root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(p.root));
        EXPECT_EQ(viewsOf(p.view), WhereRead(root, p.key)) << p.key;
    }
}

TEST(CliWine, BackupApplyUndoLeavesEverythingAsBeforeOnPreparedSystems) {
    for (const Prepared& p : kPrepared) {
        PrefixGuard guard;
        p.prepare();
        ExpectRoundTrip(TestIds(), p.name);
        ExpectRoundTrip({10, 12, 0, 14, 26, 27, 26}, std::string(p.name) + ", a few ids");
    }
}

// The Windows release the prefix reports, as the system has it (not as the
// version query tells this test, which declares no release): 0 before
// Windows 10, else 10 or 11.
int PrefixRelease() {
    struct Version {
        ULONG size, major, minor, build, platform;
        WCHAR csd[128];
    } v = {sizeof(Version), 0, 0, 0, 0, {}};
    using RtlGetVersionFn = LONG(WINAPI*)(Version*);
    const auto get = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    if (!get || get(&v) != 0 || v.major < 10) return 0;
    return v.build >= 22000 ? 11 : 10;
}

// A policy's value where Windows reads it (the machine's in the 64-bit
// view); -1 when absent.
long long PolicyValue(const ql::Step& write) {
    const HKEY root = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(write.root));
    const REGSAM view = write.root == ql::kLocalMachine ? KEY_WOW64_64KEY : 0;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, write.key, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG rc = RegQueryValueExA(key, write.value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long long>(data) : -1;
}

// The policies of Windows 10 and 11 by the release the prefix reports:
// before Windows 10 every one is n/a and nothing changes; from its release
// on, each is applied (its DWORD where Windows reads it), checked, restored
// (deleted), and backed up and undone byte for byte; one of a later
// release stays n/a.
TEST(CliWine, TheWindowsPoliciesFollowTheReleaseThePrefixReports) {
    const int release = PrefixRelease();
    std::vector<TweakId> ids;
    std::map<TweakId, const ql::Step*> writes;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
        if (ql::WindowsReleaseNeeded(e->needs) == 0) continue;
        ids.push_back(e->id);
        for (const ql::Step* s = ql::StepsBegin(); s != ql::StepsEnd(); ++s) {
            if (s->id == e->id && s->op == ql::Operation::Apply && s->kind == ql::StepKind::SetValue) writes[e->id] = s;
        }
    }
    ASSERT_GE(ids.size(), 15u);
    auto applies = [&](TweakId id) { return release >= ql::WindowsReleaseNeeded(ql::FindCatalogEntry(id)->needs); };
    auto expectColumn = [&](const char* when, const char* inEffect) {
        const RunResult status = RunCli(Args("status", ids));
        ASSERT_EQ(0u, status.code) << status.err;
        const std::string out = NoCr(status.out);
        for (TweakId id : ids) {
            const std::string word = applies(id) ? inEffect : "n/a";
            EXPECT_NE(std::string::npos, out.find("\n" + std::to_string(id) + "  " + word + " "))
                << when << ", id " << id << ": " << word << "\n" << out;
        }
    };
    PrefixGuard guard;
    KeysPresent();
    for (TweakId id : ids) {
        RemoveValue(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(writes[id]->root)), writes[id]->key,
                    writes[id]->value);
    }
    const PrefixSnap before = SnapPrefix();
    expectColumn("before", "no ");
    if (release < 10) {
        for (const char* command : {"check", "plan", "apply", "restore"}) {
            const RunResult r = RunCli(Args(command, ids));
            EXPECT_EQ(0u, r.code) << command << "\n" << NoCr(r.out) << r.err;
            EXPECT_NE(std::string::npos, NoCr(r.out).find("does not apply: the policy is read by Windows 10 and later"))
                << command << "\n" << NoCr(r.out);
        }
        EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
        return;
    }
    ExpectRoundTrip(ids, "the policies of Windows 10 and 11");
    EXPECT_TRUE(before == SnapPrefix());

    const RunResult apply = RunCli(Args("apply", ids));
    EXPECT_EQ(0u, apply.code) << NoCr(apply.out) << apply.err;
    for (TweakId id : ids) {
        const ql::Step& w = *writes[id];
        const long long want = applies(id) ? static_cast<long long>(w.data[0]) : -1;
        EXPECT_EQ(want, PolicyValue(w)) << "id " << id << ": " << w.key << " [" << w.value << "]";
    }
    expectColumn("after apply", "yes");
    EXPECT_EQ(0u, RunCli(Args("check", ids)).code);
    const RunResult restore = RunCli(Args("restore", ids));
    EXPECT_EQ(0u, restore.code) << NoCr(restore.out) << restore.err;
    for (TweakId id : ids) EXPECT_EQ(-1, PolicyValue(*writes[id])) << "id " << id;
    expectColumn("after restore", "no ");
    EXPECT_EQ(3u, RunCli(Args("check", ids)).code);
}

// Any value of any type, or none, or no key; chains partly made; services
// on any start type, wuauserv running or not.
void PrepareRandom(std::mt19937& rng) {
    struct Place {
        HKEY root;
        const char* key;
        const char* value;
        bool removable;  // the key may be taken away (it is not one a fresh prefix has)
    };
    const Place places[] = {
        {HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", true},
        {HKEY_CURRENT_USER, kPrefs, "SendUserGUID", true},
        {HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", true},
        {HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", true},
        {HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates", true},
        {HKEY_CURRENT_USER, kIeMain, "NoUpdateCheck", false},
        {HKEY_CURRENT_USER, kInetSettings, "EnableNegotiate", false},
        {HKEY_LOCAL_MACHINE, kTerminalServer, "fAllowToGetHelp", true},
        {HKEY_LOCAL_MACHINE, kW32TimeParams, "Type", true},
        {HKEY_LOCAL_MACHINE, kAdvanced, "EnableBalloonTips", true},
        {HKEY_LOCAL_MACHINE, kMemory, "ClearPageFileAtShutdown", false},
        {HKEY_LOCAL_MACHINE, kOutlook, "Hide Messenger", true},
        {HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS", false},
        {HKEY_LOCAL_MACHINE, ql::catalog::kAlexaKey, "Script", true},
        {HKEY_CURRENT_USER, ql::catalog::kOfficeKeyUser, "DWNeverUpload", true},
        {HKEY_USERS, ql::catalog::kOfficeKeyDefault, "DWNoExternalURL", true},
        {HKEY_CURRENT_USER, ql::catalog::kPschedKeyLocal, "NonBestEffortLimit", true},
    };
    for (const Place& p : places) {
        switch (rng() % 8) {
            case 0:
                if (p.removable) RemoveTree(p.root, p.key);
                else RemoveValue(p.root, p.key, p.value);
                break;
            case 1: MakeKey(p.root, p.key); RemoveValue(p.root, p.key, p.value); break;
            case 2: PutDword(p.root, p.key, p.value, rng() % 3); break;
            case 3: PutDword(p.root, p.key, p.value, static_cast<DWORD>(rng())); break;
            case 4: PutText(p.root, p.key, p.value, std::string(1 + rng() % 20, static_cast<char>('a' + rng() % 26))); break;
            case 5: {
                std::vector<BYTE> b(rng() % 9);
                for (BYTE& x : b) x = static_cast<BYTE>(rng());
                PutValue(p.root, p.key, p.value, REG_BINARY, b);
                break;
            }
            case 6: PutValue(p.root, p.key, p.value, REG_QWORD, {8, 7, 6, 5, 4, 3, 2, 1}); break;
            default: PutValue(p.root, p.key, p.value, REG_SZ, {0}); break;
        }
    }
    if (rng() % 3 == 0) MakeKey(HKEY_LOCAL_MACHINE, std::string(ql::catalog::kAlexaKey) + "\\Sub");
    if (rng() % 3 == 0) RemoveTree(HKEY_CURRENT_USER, "Software\\Policies");
    if (rng() % 3 == 0) RemoveTree(HKEY_USERS, ".DEFAULT\\Software\\Policies");
    if (rng() % 3 == 0) RemoveTree(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects");
    const DWORD starts[] = {SERVICE_AUTO_START, SERVICE_DEMAND_START, SERVICE_DISABLED};
    SetService("wuauserv", ServiceSnap{starts[rng() % 3], rng() % 2 == 0});
    // Wine's task scheduler does not stay up when started; only its start type varies.
    SetService("Schedule", ServiceSnap{starts[rng() % 3], false});
}

TEST(CliWine, BackupApplyUndoLeavesEverythingAsBeforeOnRandomSystems) {
    const std::vector<TweakId> pool = TestIds();
    for (unsigned seed = 1; seed <= 30; ++seed) {
        PrefixGuard guard;
        std::mt19937 rng(seed);
        PrepareRandom(rng);
        std::vector<TweakId> ids;
        const unsigned n = 1 + rng() % 6;
        for (unsigned i = 0; i < n; ++i) ids.push_back(pool[rng() % pool.size()]);
        ExpectRoundTrip(ids, "seed " + std::to_string(seed));
    }
}

// The in-effect column of "status", by id.
std::map<int, std::string> InEffect(const std::string& out) {
    std::map<int, std::string> col;
    const std::string t = NoCr(out);
    std::size_t start = t.find('\n') + 1;
    while (start < t.size()) {
        const std::size_t nl = t.find('\n', start);
        const std::string line = t.substr(start, nl - start);
        if (line.size() > 4 && line[1] >= '0' && line[1] <= '9') {
            col[std::stoi(line.substr(0, 2))] = line.substr(4, line.find(' ', 4) - 4);
        }
        start = nl + 1;
    }
    return col;
}

bool ServiceInstalled(const char* name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    SC_HANDLE service = OpenServiceA(manager, name, SERVICE_QUERY_STATUS);
    if (service) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return service != nullptr;
}

int PrefixRelease();

void ExpectStatusAgrees(const std::string& what) {
    const RunResult r = RunCli({"status"});
    ASSERT_EQ(0u, r.code) << r.err;
    const auto col = InEffect(r.out);
    ql::ScopedPlatform scope(ql::Win32Platform());
    CTweakEngine engine;
    for (TweakId id : CatalogIds()) {
        ASSERT_TRUE(col.count(id)) << what << ": id " << id << "\n" << r.out;
        std::string expected = engine.QueryTweak(id) ? "yes" : "no";
        if (id == 13) expected = "n/a";  // does nothing
        // The prefix is Windows XP Professional: in effect once the account is gone.
        if (id == 16) expected = engine.SupportAccountExists() ? "no" : "yes";
        // What is not installed does not apply: a service, Office XP, Messenger for its start entry.
        const ql::ServiceTweak* service = ql::FindServiceTweak(id);
        if (service && !ServiceInstalled(service->name)) expected = "n/a";
        if (id == 27 && !engine.IsOfficeXpInstalled()) expected = "n/a";
        if (id == 14 && engine.QueryTweak(15)) expected = "n/a";
        // A policy of a later Windows than the prefix reports.
        if (PrefixRelease() < ql::WindowsReleaseNeeded(ql::FindCatalogEntry(id)->needs)) expected = "n/a";
        EXPECT_EQ(expected, col.at(id)) << what << ": id " << id;
    }
}

TEST(CliWine, StatusAgreesWithQueryTweakForEveryId) {
    for (const Prepared& p : kPrepared) {
        PrefixGuard guard;
        p.prepare();
        PutText(HKEY_LOCAL_MACHINE, kOfficeInstall, "InstallCount", "1");
        ExpectStatusAgrees(p.name);
        ASSERT_NE(2u, RunCli(Args("apply", TestIds())).code);
        ExpectStatusAgrees(std::string(p.name) + ", after applying everything");
    }
}

TEST(CliWine, StatusShowsTheStringTableLabelsAndTheEvidence) {
    PrefixGuard guard;
    KeysPresent();
    // Whatever a run of the program left in the prefix.
    RemoveValue(HKEY_CURRENT_USER, kIeMain, "NoUpdateCheck");
    const RunResult r = RunCli({"status", "1", "7", "10", "21"});
    ASSERT_EQ(0u, r.code);
    const std::string out = NoCr(r.out);
    EXPECT_NE(std::string::npos, out.find(" 1  no         MediaPlayer               Lizenzen nicht automatisch erwerben\n"
                                          "      HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                                          "[SilentAcquisition]: absent\n"))
        << out;
    // Redirected text is in the console's code page, as the system's console tools write it.
    EXPECT_NE(std::string::npos, out.find(" 7  no         Internet Explorer 6       " +
                                          InConsoleCodePage(L"Keine \u00dcberpr\u00fcfung auf Updates") + "\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("      service wuauserv: start type 3 (on demand), running\n")) << out;
    EXPECT_NE(std::string::npos, out.find("[Type]: REG_SZ \"NTP\"\n")) << out;
}

// The file of export --here changes exactly what apply changes: imported with
// "regedit /s" into the same prepared prefix it gives the registry apply
// gives, the Alexa key with a subkey included (apply cannot delete it, so
// the file must not either).
TEST(CliWine, ExportImportedWithRegeditGivesWhatApplyGives) {
    // The registry tweaks; services and programs do not travel in a registry file.
    const std::vector<TweakId> ids = {0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 19, 21, 22, 23, 24, 26, 27};
    for (const Prepared& p : kPrepared) {
        PrefixGuard guard;
        p.prepare();
        const PrefixSnap prepared = SnapPrefix();
        // Apply passes by what does not apply here (no Office XP, no
        // Messenger); the file of the others gives what apply gives.
        const auto inEffect = InEffect(RunCli({"status"}).out);
        std::vector<TweakId> applicable;
        for (TweakId id : ids) {
            if (inEffect.at(id) != "n/a") applicable.push_back(id);
        }
        const RunResult exported = RunCli(Args("export", applicable, {"--here"}));
        ASSERT_EQ(0u, exported.code) << exported.err;
        ASSERT_EQ(0u, exported.out.find("REGEDIT4\r\n\r\n"));
        for (std::size_t i = 0; i < exported.out.size(); ++i) {
            if (exported.out[i] == '\n') {
                ASSERT_EQ('\r', exported.out[i - 1]) << "a bare LF at " << i;
            }
        }
        const RunResult apply = RunCli(Args("apply", applicable));
        // 1: an id whose key the prefix lacks is not reached.
        ASSERT_TRUE(apply.code == 0 || apply.code == 1) << apply.err;
        ASSERT_TRUE(OnlyTheAlexaKeyRefused(apply.out)) << apply.out;
        const PrefixSnap applied = SnapPrefix();
        RestorePrefix(prepared);
        ASSERT_TRUE(prepared == SnapPrefix());
        TempPath reg(".reg");
        WriteFileBytes(reg.Get(), exported.out);
        const RunResult import = ImportWithRegedit(reg.Get());
        ASSERT_EQ(0u, import.code) << import.out << import.err;
        const PrefixSnap imported = SnapPrefix();
        EXPECT_TRUE(applied == imported) << p.name << "\n" << Diff(applied, imported) << NoCr(exported.out);
    }
}

// Texts outside the ANSI code page go into the backup and come back byte
// for byte: a Run entry under a Cyrillic user folder, and a value with a
// Cyrillic name in the key that tweak 0 deletes.
TEST(CliWine, UndoPutsBackTextsOutsideTheAnsiCodePageExactly) {
    PrefixGuard guard;
    KeysPresent();
    const std::wstring run = L"C:\\Users\\\u0418\u0432\u0430\u043d\\msmsgs.exe /background";
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kRunKey, 0, KEY_SET_VALUE, &h));
    RegSetValueExW(h, L"MSMSGS", 0, REG_SZ, reinterpret_cast<const BYTE*>(run.c_str()),
                   static_cast<DWORD>((run.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(h);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, ql::catalog::kAlexaKey, 0, KEY_SET_VALUE, &h));
    const std::wstring name = L"\u0418\u043c\u044f";
    RegSetValueExW(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(L"\u0436"), 4);
    RegCloseKey(h);
    const PrefixSnap before = SnapPrefix();
    std::vector<BYTE> runBefore(4096);
    DWORD size = static_cast<DWORD>(runBefore.size()), type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kRunKey, 0, KEY_QUERY_VALUE, &h));
    RegQueryValueExW(h, L"MSMSGS", nullptr, &type, runBefore.data(), &size);
    RegCloseKey(h);
    runBefore.resize(size);

    TempPath backup(".txt");
    const RunResult apply = RunCli({"apply", "--backup", backup.Get(), "14", "0"});
    ASSERT_EQ(0u, apply.code) << apply.err;
    const RunResult undo = RunCli({"undo", backup.Get()});
    EXPECT_EQ(0u, undo.code) << undo.err;
    std::vector<BYTE> runAfter(4096);
    size = static_cast<DWORD>(runAfter.size());
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kRunKey, 0, KEY_QUERY_VALUE, &h));
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, L"MSMSGS", nullptr, &type, runAfter.data(), &size));
    RegCloseKey(h);
    runAfter.resize(size);
    EXPECT_EQ(runBefore, runAfter);
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, ql::catalog::kAlexaKey, 0, KEY_QUERY_VALUE, &h));
    wchar_t text[8] = {};
    size = sizeof text;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size));
    RegCloseKey(h);
    EXPECT_EQ(std::wstring(L"\u0436"), std::wstring(text));
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix()) << NoCr(undo.err);
}

// After undo every place is read again from the registry: a key apply made
// that now holds someone else's value stays, and its id is not back.
TEST(CliWine, UndoReadsEveryPlaceBackAndNamesTheIdNotBack) {
    PrefixGuard guard;
    KeysPresent();
    TempPath backup(".txt");
    const RunResult apply = RunCli({"apply", "--backup", backup.Get(), "4", "26"});
    ASSERT_EQ(0u, apply.code) << apply.err;
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kPschedKeyLocal, 0, KEY_SET_VALUE, &h));
    const DWORD one = 1;
    RegSetValueExA(h, "Foreign", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(h);
    const RunResult undo = RunCli({"undo", backup.Get()});
    EXPECT_EQ(1u, undo.code) << undo.out << undo.err;
    const std::string out = NoCr(undo.out), err = NoCr(undo.err);
    EXPECT_NE(std::string::npos, out.find("undo 4: back as recorded (")) << out;
    EXPECT_NE(std::string::npos, out.find("undo 26: not back: key HKEY_CURRENT_USER\\")) << out;
    EXPECT_NE(std::string::npos, out.find("undo: changed 1 (4), already 0, not reached 1 (26), n/a 0\n")) << out;
    EXPECT_NE(std::string::npos, err.find("quietlynx-cli: undo: not reached: 26 (key HKEY_CURRENT_USER\\")) << err;
    EXPECT_NE(std::string::npos, err.find(" is present, recorded absent")) << err;
    h = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kPschedKeyLocal, 0, KEY_QUERY_VALUE, &h));
    if (h) RegCloseKey(h);
    // The key goes once it is empty again, and then 26 is back too.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, ql::catalog::kPschedKeyLocal, 0, KEY_SET_VALUE, &h));
    RegDeleteValueA(h, "Foreign");
    RegCloseKey(h);
    const RunResult again = RunCli({"undo", backup.Get()});
    EXPECT_EQ(0u, again.code) << again.out << again.err;
    EXPECT_NE(std::string::npos, NoCr(again.out).find("undo: changed 1 (26), already 1 (4), not reached 0, n/a 0\n")) << again.out;
}

// The backup file is named and made through the wide calls: a name with a
// letter outside the ANSI code page is the file written and read; a name
// that exists is never overwritten.
TEST(CliWine, BackupFileNamesReachTheFileSystemAsTyped) {
    PrefixGuard guard;
    KeysPresent();
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring wide = std::wstring(dir) + L"b\u0101ckup-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring plain = std::wstring(dir) + L"backup-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    DeleteFileW(wide.c_str());
    DeleteFileW(plain.c_str());
    auto utf8 = [](const std::wstring& w) {
        std::string s(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], static_cast<int>(s.size()), nullptr, nullptr);
        s.pop_back();
        return s;
    };
    const PrefixSnap before = SnapPrefix();
    const RunResult apply = RunCli({"apply", "--backup", utf8(wide), "4"});
    EXPECT_EQ(0u, apply.code) << apply.err;
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(wide.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(plain.c_str()));
    const RunResult again = RunCli({"apply", "--backup", utf8(wide), "4"});
    EXPECT_EQ(2u, again.code);
    EXPECT_NE(std::string::npos, again.err.find("exists already")) << again.err;
    const RunResult undo = RunCli({"undo", utf8(wide)});
    EXPECT_EQ(0u, undo.code) << undo.err;
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
    DeleteFileW(wide.c_str());
}

// A file whose ids line says 1 but that also holds an Image File Execution
// Options debugger and a service entry, its checksum made to fit as the
// format describes, is refused before anything changes.
// A text signed with this computer's backup key, as if apply had written it
// (the test runs as administrator and may read the key): for the checks
// undo makes after the signature.
std::string SignedHere(const std::string& text) {
    BYTE key[64] = {};
    DWORD size = sizeof key, type = 0;
    RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quietlynx\\Backup", "Key", RRF_RT_REG_BINARY, &type, key, &size);
    return qlcli::SignBackup(text, std::string(reinterpret_cast<const char*>(key), size));
}

TEST(CliWine, AForgedBackupIsRefusedAndChangesNothing) {
    PrefixGuard guard;
    KeysPresent();
    TempPath backup(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", backup.Get(), "1"}).code);
    const std::string good = ReadFileBytes(backup.Get());
    const std::string head = good.substr(0, good.find("\r\n", good.find("\r\neffects ") + 2) + 2);
    std::string text = head +
        "value HKEY_LOCAL_MACHINE \"SOFTWARE\\\\Microsoft\\\\Windows NT\\\\CurrentVersion\\\\Image File Execution "
        "Options\\\\sethc.exe\" \"Debugger\" present 1 63003a005c0078002e006500780065000000 then absent\r\n"
        "service \"wuauserv\" present 2 running then 4\r\n";
    std::string lf;
    for (char c : text) {
        if (c != '\r') lf += c;
    }
    // The format's checksum: CRC-32 over the lines, each with one LF.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : lf) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    char end[32];
    std::snprintf(end, sizeof end, "end 2 %08lx\r\n", static_cast<unsigned long>(~crc));
    TempPath forged(".txt");
    // Signed, as if the key had been stolen: what applying the ids does not
    // touch is refused all the same.
    WriteFileBytes(forged.Get(), SignedHere(text + end));
    const PrefixSnap applied = SnapPrefix();
    const RunResult r = RunCli({"undo", forged.Get()});
    EXPECT_EQ(2u, r.code) << r.err;
    EXPECT_NE(std::string::npos, NoCr(r.err).find(": line 10: value HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\"
                                                  "CurrentVersion\\Image File Execution Options\\sethc.exe [Debugger] is "
                                                  "nothing that applying 1 changes; nothing was changed\n"))
        << r.err;
    HKEY h = nullptr;
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE,
                                           "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution "
                                           "Options\\sethc.exe", 0, KEY_READ, &h));
    if (h) RegCloseKey(h);
    EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
}

// 40,000 entries, in the previous version's layout (which is read too): in
// long lines the file is over the 1 MiB cap and refused unread; in short ones
// it is parsed in one linear pass and refused at its checksum. The times are
// printed, not asserted.
TEST(CliWine, AFortyThousandEntryFileIsRefused) {
    PrefixGuard guard;
    const std::string head = "quietlynx-backup 2\r\ncomputer \"X\"\r\nuser \"S-1-5-21-1-2-3-4\"\r\n"
                             "time 2026-12-18T19:04:05Z\r\nids 1\r\n";
    std::string longLines = head, shortLines = head;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 40000; ++i) {
        longLines += "value HKEY_CURRENT_USER \"Software\\\\K" + std::to_string(i) + "\" \"v\" absent then absent\r\n";
        const std::string name = {digits[i / 1296], digits[i / 36 % 36], digits[i % 36]};
        shortLines += "service \"" + name + "\" absent\r\n";
    }
    longLines += "end 40000 00000000\r\n";
    shortLines += "end 40000 00000000\r\n";
    const struct {
        const std::string& text;
        const char* reason;
    } cases[] = {{longLines, "larger than 1024 KiB"}, {shortLines, "line 40006: checksum mismatch"}};
    const PrefixSnap before = SnapPrefix();
    // A backup key exists once a backup was made.
    TempPath made(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", made.Get(), "13"}).code);
    for (const auto& c : cases) {
        TempPath big(".txt");
        WriteFileBytes(big.Get(), SignedHere(c.text));
        const DWORD start = GetTickCount();
        const RunResult r = RunCli({"undo", big.Get()});
        const DWORD took = GetTickCount() - start;
        std::printf("[ measure  ] undo of a %u-byte, 40000-entry file refused in %lu ms (process start included)\n",
                    static_cast<unsigned>(c.text.size()), static_cast<unsigned long>(took));
        EXPECT_EQ(2u, r.code) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.reason)) << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    }
    EXPECT_TRUE(before == SnapPrefix());
}

// Lengthens a service's command line for the length of a test, so that its
// configuration no longer fits the engine's 1024-byte buffer.
class LongCommandLine {
public:
    explicit LongCommandLine(const char* name) {
        m_manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        m_service = m_manager ? OpenServiceA(m_manager, name, SERVICE_ALL_ACCESS) : nullptr;
        if (!m_service) return;
        DWORD needed = 0;
        QueryServiceConfigA(m_service, nullptr, 0, &needed);
        std::vector<BYTE> buffer(needed ? needed : 1);
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
        if (!QueryServiceConfigA(m_service, config, needed, &needed)) return;
        m_original = config->lpBinaryPathName ? config->lpBinaryPathName : "";
        const std::string longer = m_original + " " + std::string(1100, 'x');
        m_changed = ChangeServiceConfigA(m_service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                         longer.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != FALSE;
    }
    ~LongCommandLine() {
        if (m_changed) {
            ChangeServiceConfigA(m_service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, m_original.c_str(),
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        }
        if (m_service) CloseServiceHandle(m_service);
        if (m_manager) CloseServiceHandle(m_manager);
    }
    bool Changed() const { return m_changed; }

private:
    SC_HANDLE m_manager = nullptr;
    SC_HANDLE m_service = nullptr;
    std::string m_original;
    bool m_changed = false;
};

// Services on demand and disabled, not installed (ERSvc and W32Time are not
// in a Wine prefix), and one whose configuration is larger
// than the engine's buffer: the backup reads that one with the size the
// manager names (it used to be recorded as absent), and backup, apply and
// undo leave every service as it was.
TEST(CliWine, ServicesOfEveryKindAreRecordedWholeAndPutBack) {
    PrefixGuard guard;
    KeysPresent();
    SetService("wuauserv", ServiceSnap{SERVICE_DEMAND_START, false});
    SetService("Schedule", ServiceSnap{SERVICE_DISABLED, false});
    LongCommandLine longer("wuauserv");
    ASSERT_TRUE(longer.Changed());
    const PrefixSnap before = SnapPrefix();
    TempPath backup(".txt");
    const RunResult apply = RunCli({"apply", "--backup", backup.Get(), "9", "10", "11", "12"});
    const std::string text = ReadFileBytes(backup.Get());
    EXPECT_NE(std::string::npos, text.find("service \"wuauserv\" present 3 stopped then 3\r\n")) << text;
    EXPECT_NE(std::string::npos, text.find("service \"Schedule\" present 4 stopped then 4\r\n")) << text;
    for (const char* absent : {"ERSvc", "W32Time"}) {
        EXPECT_NE(std::string::npos, text.find("service \"" + std::string(absent) + "\" absent\r\n")) << text;
    }
    // The engine reads the configuration into its fixed buffer and cannot
    // change the start type; it says so.
    EXPECT_EQ(1u, apply.code) << apply.err;
    EXPECT_NE(std::string::npos, NoCr(apply.out).find("apply 10: read the configuration of service wuauserv -> 122"))
        << apply.out;
    const RunResult undo = RunCli({"undo", backup.Get()});
    EXPECT_EQ(0u, undo.code) << undo.err;
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix()) << NoCr(undo.err);
}

TEST(CliWine, BadArgumentsChangeNothing) {
    PrefixGuard guard;
    KeysPresent();
    const PrefixSnap before = SnapPrefix();
    const std::vector<std::vector<std::string>> cases = {
        {}, {"frobnicate"}, {"apply", "1", std::to_string(ql::kLastTweak + 1)}, {"apply", "x"}, {"apply"}, {"apply", "--backup"},
        {"restore", "-1"}, {"check", "--log", "f.log", "1"}, {"undo"}, {"undo", "Z:\\no\\such\\file.txt"}, {"apply", ""},
    };
    for (const auto& args : cases) {
        const RunResult r = RunCli(args);
        const std::string what = args.empty() ? "(nothing)" : args[0];
        EXPECT_EQ(2u, r.code) << what << ": " << r.err;
        const std::string err = NoCr(r.err);
        EXPECT_EQ(0u, err.find("quietlynx-cli: ")) << what << ": " << err;
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << what << ": " << err;
    }
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
}

TEST(CliWine, ADamagedBackupChangesNothing) {
    PrefixGuard guard;
    KeysPresent();
    const PrefixSnap prepared = SnapPrefix();
    TempPath backup(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", backup.Get(), "1", "4", "10", "26", "0"}).code);
    const std::string good = ReadFileBytes(backup.Get());
    ASSERT_EQ(0u, good.find("quietlynx-backup 4\r\n")) << good;
    const PrefixSnap applied = SnapPrefix();
    const std::size_t hex = good.find(" 01000000");
    ASSERT_NE(std::string::npos, hex) << good;
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),
        good.substr(0, hex) + " 01000001" + good.substr(hex + 9),
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software]\r\n",
        "",
    };
    for (const std::string& text : damaged) {
        TempPath bad(".txt");
        WriteFileBytes(bad.Get(), text);
        const RunResult r = RunCli({"undo", bad.Get()});
        EXPECT_EQ(2u, r.code) << r.err;
        const std::string err = NoCr(r.err);
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
        EXPECT_NE(std::string::npos, err.find("nothing was changed")) << err;
        EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
    }
    // The good one still works.
    EXPECT_EQ(0u, RunCli({"undo", backup.Get()}).code);
    EXPECT_TRUE(prepared == SnapPrefix()) << Diff(prepared, SnapPrefix());
}

TEST(CliWine, RestorePassesByTheStartEntryWithoutMessenger) {
    PrefixGuard guard;
    KeysMissing();
    const RunResult r = RunCli({"restore", "14"});
    // Without Messenger its start entry has no default to put back: restore
    // passes it by, and the engine's message does not come up.
    EXPECT_EQ(0u, r.code) << r.err;
    EXPECT_NE(std::string::npos, NoCr(r.out).find("restore 14: does not apply: Messenger is not installed\n")) << r.out;
    EXPECT_EQ("", NoCr(r.err));
}

// The recap line a --quiet run prints alone, without the command's name.
std::string QuietRecap(const RunResult& r, const std::string& command) {
    const std::string head = command + ": ";
    if (r.out.compare(0, head.size(), head) != 0 || r.out.size() < head.size() + 2 ||
        r.out.find("\r\n") != r.out.size() - 2) {
        ADD_FAILURE() << "not one recap line:\n" << r.out;
        return std::string();
    }
    return r.out.substr(head.size(), r.out.size() - head.size() - 2);
}

// The object of the document that holds the id's reEnabled, wherever the
// document has it; null when none does.
const Json* DriftOf(const Json& j, int id) {
    if (j.type == Json::Type::Object && j.Has("reEnabled") && j["id"].type == Json::Type::Number &&
        j["id"].number == id) {
        return &j["reEnabled"];
    }
    for (const Json& item : j.items) {
        if (const Json* found = DriftOf(item, id)) return found;
    }
    for (const auto& m : j.members) {
        if (const Json* found = DriftOf(m.second, id)) return found;
    }
    return nullptr;
}

// "2027-01-03 10:00" of "2027-01-03T10:00:00Z": a run's time as check and
// status show it.
std::string Minute(const std::string& time) {
    return time.size() < 16 ? time : time.substr(0, 10) + " " + time.substr(11, 5);
}

// After the drift: check and status, in text and JSON, name 1 as re-enabled
// since the run that applied it, and 4 (still in effect) not.
void ExpectOneReEnabledSince(const std::string& run, const std::string& time) {
    const std::string mark = Minute(time) + " (run " + run + ")", since = "re-enabled since " + mark;
    const RunResult check = RunCli({"check", "1", "4"});
    EXPECT_EQ(3u, check.code) << check.out << check.err;
    const std::vector<std::string> one = Lines(check.out, " 1  no   ");
    ASSERT_EQ(1u, one.size()) << check.out;
    EXPECT_EQ(one[0].size() - since.size() - 4, one[0].rfind("  (" + since + ")")) << one[0];
    const std::vector<std::string> four = Lines(check.out, " 4  yes  ");
    ASSERT_EQ(1u, four.size()) << check.out;
    EXPECT_EQ(std::string::npos, four[0].find("re-enabled")) << four[0];
    EXPECT_EQ((std::vector<std::string>{"not in effect: 1 (re-enabled since their last apply: 1)"}),
              Lines(check.out, "check: "));
    const RunResult status = RunCli({"status", "1", "4"});
    EXPECT_EQ(0u, status.code) << status.err;
    EXPECT_EQ((std::vector<std::string>{mark}), Lines(status.out, "      re-enabled since ")) << status.out;
    // Below the readings of 1, before 4's line.
    const std::size_t at = NoCr(status.out).find("      re-enabled since ");
    EXPECT_LT(NoCr(status.out).find("\n 1  no "), at) << status.out;
    EXPECT_GT(NoCr(status.out).find("\n 4  yes "), at) << status.out;
    for (const char* command : {"check", "status"}) {
        const RunResult r = RunCli({command, "--json", "1", "4"});
        Json doc;
        std::string error;
        ASSERT_TRUE(ParseJson(r.out, &doc, &error)) << command << ": " << error << "\n" << r.out;
        const Json* drift = DriftOf(doc, 1);
        ASSERT_NE(nullptr, drift) << command << ": " << r.out;
        EXPECT_EQ(time, (*drift)["since"].text) << command << ": " << r.out;
        EXPECT_EQ(run, (*drift)["run"].text) << command << ": " << r.out;
        const Json* none = DriftOf(doc, 4);
        ASSERT_NE(nullptr, none) << command << ": " << r.out;
        EXPECT_TRUE(none->IsNull()) << command << ": " << r.out;
    }
}

// As a daily script runs it: apply, a setting switched back by reg add,
// apply again, undo last, undo of the first run by its id; each exit code,
// every place against the state before; after each step the records
// folder's files (each run's signed backup of what it changes, its log lines
// and nothing rewritten) and history; after the drift what check and status
// say of it.
TEST(CliWine, DayByDayTheRecordsFolderTakesEachRunBack) {
    PrefixGuard guard;  // and no records of another test
    KeysPresent();
    RecordsBook book;
    const PrefixSnap fresh = SnapPrefix();
    const RunResult first = RunCli({"apply", "--quiet", "1", "4"});
    ASSERT_EQ(0u, first.code) << first.err;
    EXPECT_EQ("changed 2 (1 4), already 0, not reached 0, n/a 0", QuietRecap(first, "apply"));
    const PrefixSnap applied = SnapPrefix();
    const std::string firstRun = book.ExpectRun("apply", "apply", {1, 4}, QuietRecap(first, "apply"), fresh, applied);
    ASSERT_FALSE(firstRun.empty());
    book.ExpectHistory("apply");
    // Nothing to do: no run recorded.
    const RunResult none = RunCli({"apply", "--quiet", "1", "4"});
    ASSERT_EQ(0u, none.code) << none.err;
    EXPECT_EQ("changed 0, already 2 (1 4), not reached 0, n/a 0", QuietRecap(none, "apply"));
    EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
    book.ExpectNoRun("apply with nothing to do");
    // A key of the user's, which 64-bit Windows keeps in one view for both.
    const RunResult reg =
        RunCommand("reg add \"HKCU\\" + std::string(kPrefs) + "\" /v SilentAcquisition /t REG_BINARY /d 01 /f");
    ASSERT_EQ(0u, reg.code) << reg.out << reg.err;
    const PrefixSnap drifted = SnapPrefix();
    ASSERT_FALSE(drifted == applied);
    ExpectOneReEnabledSince(firstRun, book.TimeOf(firstRun));
    book.ExpectNoRun("check and status");
    const RunResult second = RunCli({"apply", "--quiet", "1", "4"});
    ASSERT_EQ(0u, second.code) << second.err;
    EXPECT_EQ("changed 1 (1), already 1 (4), not reached 0, n/a 0", QuietRecap(second, "apply"));
    EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
    book.ExpectRun("apply after the drift", "apply", {1, 4}, QuietRecap(second, "apply"), drifted, applied);
    book.ExpectHistory("apply after the drift");
    const RunResult last = RunCli({"undo", "--quiet", "last"});
    EXPECT_EQ(0u, last.code) << last.out << last.err;
    EXPECT_EQ("changed 1 (1), already 1 (4), not reached 0, n/a 0", QuietRecap(last, "undo"));
    EXPECT_TRUE(drifted == SnapPrefix()) << Diff(drifted, SnapPrefix());
    book.ExpectRun("undo last", "undo", {1, 4}, QuietRecap(last, "undo"), applied, drifted);
    book.ExpectHistory("undo last");
    // The first run's backup predates what came since: --force.
    const RunResult back = RunCli({"undo", "--quiet", "--force", firstRun});
    EXPECT_EQ(0u, back.code) << back.out << back.err;
    EXPECT_EQ("changed 2 (1 4), already 0, not reached 0, n/a 0", QuietRecap(back, "undo"));
    EXPECT_TRUE(fresh == SnapPrefix()) << Diff(fresh, SnapPrefix());
    book.ExpectRun("undo of the first run", "undo", {1, 4}, QuietRecap(back, "undo"), drifted, fresh);
    book.ExpectHistory("undo of the first run");
}

// Media Player never ran in this profile and the time service's key is gone
// (Wine has no time service): apply makes the keys a write's path lacks and
// reaches the desired state, recorded as any run; the next run finds it so,
// changes nothing and records nothing.
TEST(CliWine, AMissingKeyIsMadeAndTheNextRunRecordsNothing) {
    PrefixGuard guard;
    KeysPresent();
    RemoveTree(HKEY_CURRENT_USER, "Software\\Microsoft\\MediaPlayer");
    RemoveTree(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W32Time");
    RecordsBook book;
    const PrefixSnap missing = SnapPrefix();
    const RunResult first = RunCli({"apply", "1", "21"});
    EXPECT_EQ(0u, first.code) << first.out << first.err;
    const std::string out = NoCr(first.out);
    EXPECT_NE(std::string::npos, out.find("apply 1: create key HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer -> 0 (ok)\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("apply 1: now in effect\napply 21: now in effect\n"
                                          "apply: changed 2 (1 21), already 0, not reached 0, n/a 0\n"))
        << out;
    EXPECT_EQ("", first.err);
    const PrefixSnap made = SnapPrefix();
    book.ExpectRun("apply", "apply", {1, 21}, "changed 2 (1 21), already 0, not reached 0, n/a 0", missing, made);
    const RunResult second = RunCli({"apply", "1", "21"});
    EXPECT_EQ(0u, second.code) << second.out << second.err;
    EXPECT_NE(std::string::npos, NoCr(second.out).find("apply 1: already in effect\napply 21: already in effect\n"
                                                       "apply: changed 0, already 2 (1 21), not reached 0, n/a 0\n"))
        << second.out;
    EXPECT_EQ(std::string::npos, second.out.find(" -> ")) << second.out;
    EXPECT_TRUE(made == SnapPrefix()) << Diff(made, SnapPrefix());
    book.ExpectNoRun("the second apply");
    const RunResult check = RunCli({"check", "1", "21"});
    EXPECT_EQ(0u, check.code) << check.out;
    EXPECT_EQ((std::vector<std::string>{"every id is in effect"}), Lines(check.out, "check: "));
    book.ExpectHistory("the second apply");
}

// --- the conventions, against the prefix's real registry and services ---

struct CommandRow {
    std::vector<std::string> args;
    unsigned long code;
    const char* out;  // a part of standard output; null: nothing there
    const char* err;  // the one line of standard error; null: nothing there
};

void ExpectRows(const char* system, const std::vector<CommandRow>& rows) {
    for (const CommandRow& row : rows) {
        const RunResult r = RunCli(row.args);
        std::string what = system;
        for (const std::string& a : row.args) what += " " + a;
        const std::string out = NoCr(r.out), err = NoCr(r.err);
        EXPECT_EQ(row.code, r.code) << what << "\n" << out << err;
        if (row.out) {
            EXPECT_NE(std::string::npos, out.find(row.out)) << what << "\n" << out;
        } else {
            EXPECT_EQ("", out) << what;
        }
        EXPECT_EQ(row.err ? std::string(row.err) : std::string(), err) << what;
    }
}

// What the companion says of 17, a number the catalog does not hold.
const char* NotHeldMessage() {
    static const std::string text = "quietlynx-cli: bad id \"17\": no tweak has that number (the catalog holds " +
                                    qltest::CatalogRuns() + ") (quietlynx-cli help shows the usage)\n";
    return text.c_str();
}

TEST(CliWine, CommandsGiveTheDocumentedOutputAndExitCodes) {
    {
        // Wine has no time and no error reporting service; KeysMissing takes
        // the time service's key away too.
        PrefixGuard guard;
        KeysMissing();
        ExpectRows("keys missing", {
            // A service that is not installed does not apply; the key a
            // write's path lacks is made, and the run after finds it so.
            {{"check", "21", "9"}, 3, "check: not in effect: 21; n/a: 9\n", nullptr},
            {{"apply", "21", "9", "11"}, 0,
             "apply 21: create key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W32Time -> 0 (ok)\n"
             "apply 21: create key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters -> 0 (ok)\n",
             nullptr},
            {{"check", "21", "9"}, 0, "check: every id that applies here is in effect; n/a: 9\n", nullptr},
            {{"apply", "21"}, 0, "apply: changed 0, already 1 (21), not reached 0, n/a 0\n", nullptr},
            // Media Player never ran in this profile: its keys are made.
            {{"apply", "1"}, 0,
             "apply 1: create key HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer -> 0 (ok)\n"
             "apply 1: create key HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences -> 0 (ok)\n",
             nullptr},
            {{"apply", "1"}, 0, "apply 1: already in effect\napply: changed 0, already 1 (1), not reached 0, n/a 0\n", nullptr},
            {{"status", "9"}, 0, "      service ERSvc: start type absent (not installed), state unknown\n", nullptr},
            // The prefix is Professional and has no support account: the deletion is done.
            {{"status", "16"}, 0, "\n16  yes        Diverse Einstellungen", nullptr},
            {{"check", "16", "13"}, 0, "check: every id that applies here is in effect; n/a: 13\n", nullptr},
            {{"apply", "16"}, 0, "apply 16: already in effect\napply: changed 0, already 1 (16), not reached 0, n/a 0\n",
             nullptr},
        });
    }
    PrefixGuard guard;
    KeysPresent();
    ExpectRows("keys present", {
        {{"--version"}, 0, "quietlynx-cli 3.4.1.0\n", nullptr},
        {{"HELP", "Apply"}, 0, "usage: quietlynx-cli apply [--quiet] [--json] [--log FILE] [--no-restore-point] [--backup FILE] ID...\n", nullptr},
        {{"check", "/?"}, 0, "  3  changes pending\n", nullptr},
        {{"plan", "1", "10"}, 3, "  change: set start type of service wuauserv to 4 (disabled)", nullptr},
        {{"check", "1", "10"}, 3, "check: not in effect: 1 10\n", nullptr},
        {{"APPLY", "--QUIET", "1", "10"}, 0, "apply: changed 2 (1 10), already 0, not reached 0, n/a 0\n", nullptr},
        {{"check", "1", "10"}, 0, "check: every id is in effect\n", nullptr},
        // The previews of undoing that run and of restoring 10: what each
        // would change, with nothing changed.
        {{"plan", "undo", "last"}, 3,
         "  change: set start type of service wuauserv to 3 (on demand)  (now: 4 (disabled))\n", nullptr},
        {{"plan", "restore", "10"}, 3,
         "  change: set start type of service wuauserv to 2 (automatic)  (now: 4 (disabled))\n", nullptr},
        // The write would change nothing: it is already so, and nothing is pending.
        {{"plan", "1"}, 0, "  already: set HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences "
                           "[SilentAcquisition] REG_BINARY 00  (now: REG_BINARY 00)\n", nullptr},
        {{"apply", "1", "10"}, 0, "apply: changed 0, already 2 (1 10), not reached 0, n/a 0\n", nullptr},
        {{"restore", "10"}, 0, "restore 10: default back\nrestore: changed 1 (10), already 0, not reached 0, n/a 0\n",
         nullptr},
        {{"restore", "10"}, 0, "restore 10: default already back\nrestore: changed 0, already 1 (10), not reached 0, n/a 0\n",
         nullptr},
        {{"check", "17"}, 2, nullptr,
         NotHeldMessage()},
        {{"undo", "--", "-no-such-file.txt"}, 2, nullptr, "quietlynx-cli: cannot read backup file -no-such-file.txt\n"},
        {{"status", "--quiet"}, 2, nullptr,
         "quietlynx-cli: unknown option \"--quiet\" for status (quietlynx-cli help shows the usage)\n"},
    });
}

// --quiet leaves the summary alone on standard output.
TEST(CliWine, QuietApplyPrintsOnlyTheSummary) {
    PrefixGuard guard;
    KeysPresent();
    const RunResult r = RunCli({"apply", "-q", "4", "5"});
    EXPECT_EQ(0u, r.code) << r.err;
    EXPECT_EQ("apply: changed 2 (4 5), already 0, not reached 0, n/a 0\r\n", r.out);
    EXPECT_EQ("", r.err);
}

// Every string a JSON value holds, member names included, in order.
void StringsOf(const Json& j, std::vector<std::string>* out) {
    if (j.type == Json::Type::String) out->push_back(j.text);
    for (const Json& item : j.items) StringsOf(item, out);
    for (const auto& m : j.members) {
        out->push_back(m.first);
        StringsOf(m.second, out);
    }
}

void PutWideText(HKEY root, const char* key, const char* name, const wchar_t* text) {
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k, nullptr));
    std::wstring wideName(name, name + std::strlen(name));
    RegSetValueExW(k, wideName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t)));
    RegCloseKey(k);
}

// A Run entry with a Cyrillic user name and umlauts, written wide: the JSON
// parses, is UTF-8 whatever the code pages, and holds the text as it is.
TEST(CliWine, JsonCarriesUmlautsAndNonAnsiTextIntact) {
    PrefixGuard guard;
    KeysPresent();
    PutWideText(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS",
                L"C:\\Users\\\u0418\u0432\u0430\u043d\\\u00dcbung\\msmsgs.exe \u20ac\r\n\x1b[2J");
    const RunResult r = RunCli({"status", "--json", "14", "7"});
    ASSERT_EQ(0u, r.code) << r.err;
    Json doc;
    std::string error;
    ASSERT_TRUE(ParseJson(r.out, &doc, &error)) << error << "\n" << r.out;
    std::vector<std::string> strings;
    StringsOf(doc, &strings);
    const std::string text = "C:\\Users\\\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\\xC3\x9C" "bung\\msmsgs.exe \xE2\x82\xAC\r\n\x1b[2J";
    EXPECT_NE(strings.end(), std::find(strings.begin(), strings.end(), text)) << r.out;
    EXPECT_NE(strings.end(), std::find(strings.begin(), strings.end(), "Keine \xC3\x9C" "berpr\xC3\xBC" "fung auf Updates"))
        << r.out;
    // The text output shows the same value on one line, its controls escaped.
    const RunResult t = RunCli({"status", "14"});
    // Header, the id's line, why it does not apply (no Messenger), the value.
    EXPECT_EQ(4, std::count(t.out.begin(), t.out.end(), '\n')) << t.out;
    EXPECT_NE(std::string::npos, t.out.find("msmsgs.exe " + InConsoleCodePage(L"\u20ac") + "\\r\\n\\x1b[2J\"\r\n")) << t.out;
}

// Output that cannot be written is no success, for reading and changing
// commands alike: exit 1 and the reason on standard error.
TEST(CliWine, AFullDiskOnStandardOutputEndsWithOne) {
    PrefixGuard guard;
    KeysPresent();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"export", "1", "4"}, {"status"}, {"status", "--json"}, {"apply", "1"}}) {
        const RunResult r = RunCommand(CliCommandLine(args), "Z:\\dev\\full");
        EXPECT_EQ(1u, r.code) << args[0] << ": " << r.err;
        EXPECT_EQ("quietlynx-cli: cannot write to standard output (112 (disk full))\r\n", r.err) << args[0];
    }
}

// Started with a token whose Administrators group is for denying only, or
// with the unelevated half of a split token, a changing command changes
// nothing and says why in one line; reading works without rights.
TEST(CliWine, WithoutAdministratorRightsNothingChanges) {
    PrefixGuard guard;
    KeysPresent();
    const PrefixSnap before = SnapPrefix();
    HANDLE self = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, &self));
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize));
    SID_AND_ATTRIBUTES denyAdmins = {sid, 0};
    HANDLE restricted = nullptr;
    ASSERT_TRUE(CreateRestrictedToken(self, 0, 1, &denyAdmins, 0, nullptr, 0, nullptr, &restricted));
    TOKEN_LINKED_TOKEN linked = {};
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(self, TokenLinkedToken, &linked, sizeof linked, &size));
    struct Case {
        HANDLE token;
        const char* why;
    };
    for (const Case& c : {Case{restricted, "not a member of the Administrators group"},
                          Case{linked.LinkedToken,
                               "the process is not elevated; run it from a prompt opened with \"Run as administrator\""}}) {
        for (const char* command : {"apply", "restore"}) {
            const RunResult r = RunCommand(CliCommandLine({command, "1", "4", "10"}), nullptr, c.token);
            EXPECT_EQ(4u, r.code) << command << ": " << r.err;
            EXPECT_EQ(std::string("quietlynx-cli: ") + command + " needs administrator rights (" + c.why +
                          "); nothing was changed\r\n",
                      r.err);
            EXPECT_EQ("", r.out);
        }
        const RunResult status = RunCommand(CliCommandLine({"status", "1", "10"}), nullptr, c.token);
        EXPECT_EQ(0u, status.code) << status.err;
        EXPECT_NE(std::string::npos, NoCr(status.out).find("service wuauserv: start type 3 (on demand)")) << status.out;
    }
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
    CloseHandle(linked.LinkedToken);
    CloseHandle(restricted);
    CloseHandle(self);
}

}  // namespace

// --- converging: the table of every id on three before-states ---

namespace converge {

// Wine's task scheduler service, once started, refuses every stop (1052,
// control not accepted) for as long as the prefix runs; restoring 12
// starts it, and after that no apply of 12 can be reached and no prefix be
// put back. 12 is left out of the tables that restore; the native tables
// hold it, and the test after them applies it without a restore.
std::vector<TweakId> ConvergeIds() {
    std::vector<TweakId> ids;
    for (TweakId id : TestIds()) {
        if (id != 12) ids.push_back(id);
    }
    return ids;
}

void FreshXp() { KeysPresent(); }

void EverythingApplied() {
    KeysPresent();
    RunCli(Args("apply", ConvergeIds()));
}

void EverythingRestored() {
    EverythingApplied();
    RunCli(Args("restore", ConvergeIds()));
}

const Prepared kBeforeStates[] = {
    {"a fresh XP", FreshXp},
    {"everything applied", EverythingApplied},
    {"everything restored", EverythingRestored},
};

std::string LastLine(const std::string& text) {
    const std::string t = NoCr(text);
    const std::size_t end = t.size() && t.back() == '\n' ? t.size() - 1 : t.size();
    const std::size_t start = t.rfind('\n', end ? end - 1 : 0);
    return t.substr(start == std::string::npos || start >= end ? 0 : start + 1, end - (start + 1));
}

// A second run of a changing command: exit 0, "changed 0", and no changing
// call: the report has none and logs none (--log gets no line), and the
// prefix is as before.
void ExpectSecondRunChangesNothing(std::vector<std::string> args, const std::string& what) {
    TempPath log(".log");
    args.insert(args.begin() + 1, {"--log", log.Get()});
    const PrefixSnap before = SnapPrefix();
    const RunResult r = RunCli(args);
    EXPECT_EQ(0u, r.code) << what << "\n" << NoCr(r.out) << NoCr(r.err);
    EXPECT_EQ(0u, LastLine(r.out).find(args[0] + ": changed 0, ")) << what << "\n" << NoCr(r.out);
    EXPECT_EQ(std::string::npos, r.out.find(" -> ")) << what << "\n" << NoCr(r.out);
    EXPECT_EQ("", ReadFileBytes(log.Get())) << what;
    EXPECT_TRUE(before == SnapPrefix()) << what << "\n" << Diff(before, SnapPrefix());
}

}  // namespace converge

TEST(CliWine, EveryIdConvergesOnEveryBeforeState) {
    using namespace converge;
    for (const Prepared& state : kBeforeStates) {
        for (TweakId id : ConvergeIds()) {
            const std::string what = std::string(state.name) + ", id " + std::to_string(id);
            SCOPED_TRACE(what);
            PrefixGuard guard;
            state.prepare();
            const std::vector<TweakId> ids{id};

            // check and plan give the same verdict.
            const RunResult check = RunCli(Args("check", ids));
            const RunResult plan = RunCli(Args("plan", ids));
            ASSERT_TRUE(check.code == 0 || check.code == 3) << NoCr(check.out) << NoCr(check.err);
            EXPECT_EQ(check.code, plan.code) << "--- check\n" << NoCr(check.out) << "--- plan\n" << NoCr(plan.out);

            // apply, then nothing is left to do (or the id does not apply).
            const RunResult apply = RunCli(Args("apply", ids));
            // apply passes 25 by, as the main program does.
            const bool passedBy = id == 25 && check.code == 3;
            EXPECT_EQ(passedBy ? 1u : 0u, apply.code) << NoCr(apply.out) << NoCr(apply.err);
            if (!passedBy) {
                const RunResult after = RunCli(Args("check", ids));
                EXPECT_EQ(0u, after.code) << NoCr(after.out);
                ExpectSecondRunChangesNothing(Args("apply", ids), what + ", second apply");
            }

            const RunResult restore = RunCli(Args("restore", ids));
            EXPECT_EQ(0u, restore.code) << NoCr(restore.out) << NoCr(restore.err);
            ExpectSecondRunChangesNothing(Args("restore", ids), what + ", second restore");

            TempPath backup(".txt");
            const RunResult backed = RunCli(Args("apply", ids, {"--backup", backup.Get()}));
            EXPECT_EQ(passedBy ? 1u : 0u, backed.code) << NoCr(backed.out) << NoCr(backed.err);
            const RunResult undo = RunCli({"undo", backup.Get()});
            EXPECT_EQ(0u, undo.code) << NoCr(undo.out) << NoCr(undo.err);
            ExpectSecondRunChangesNothing({"undo", backup.Get()}, what + ", second undo");
        }
    }
}

// 12 without its restore: from a stopped scheduler on demand start and from
// one disabled already, check and plan agree, apply reaches it, and a
// second apply changes nothing.
TEST(CliWine, TheSchedulerTweakConvergesWithoutARestore) {
    using namespace converge;
    for (DWORD startType : {DWORD(SERVICE_DEMAND_START), DWORD(SERVICE_DISABLED)}) {
        SCOPED_TRACE(startType);
        PrefixGuard guard;
        KeysPresent();
        ASSERT_TRUE(SetService("Schedule", ServiceSnap{startType, false}));
        const RunResult check = RunCli({"check", "12"});
        EXPECT_EQ(startType == SERVICE_DISABLED ? 0u : 3u, check.code) << NoCr(check.out);
        EXPECT_EQ(check.code, RunCli({"plan", "12"}).code);
        const RunResult apply = RunCli({"apply", "12"});
        EXPECT_EQ(0u, apply.code) << NoCr(apply.out) << NoCr(apply.err);
        EXPECT_EQ(0u, RunCli({"check", "12"}).code);
        ExpectSecondRunChangesNothing({"apply", "12"}, "second apply of 12");
    }
}

// Every command's document, on each before-state, read with a strict
// parser and held to the one envelope: its head (this program and version,
// the computer, the user's SID, the time, the run recorded, the process's
// exit code), the ids with their effect word, each change with its place as
// fields; a changing command's recap is its ids'. A refused command's
// document is its error.
TEST(CliWine, EveryJsonDocumentParsesStrictly) {
    using namespace converge;
    const std::string versionLine = NoCr(RunCli({"--version"}).out);
    const std::string version = versionLine.substr(versionLine.find(' ') + 1, versionLine.size() - versionLine.find(' ') - 2);
    ASSERT_FALSE(version.empty()) << versionLine;
    const std::vector<std::string> head = {"tool", "version", "command", "computer", "user", "time",
                                           "run", "exitCode", "ids", "changes", "recap"};
    const std::vector<std::string> change = {"ids", "kind", "call", "place", "root", "key", "value",
                                             "view", "service", "before", "after", "code", "result"};
    auto names = [](const Json& j) {
        std::vector<std::string> out;
        for (const auto& m : j.members) out.push_back(m.first);
        return out;
    };
    for (const Prepared& state : kBeforeStates) {
        SCOPED_TRACE(state.name);
        PrefixGuard guard;
        state.prepare();
        TempPath backup(".txt");
        const std::vector<TweakId> ids = ConvergeIds();
        std::vector<std::string> planUndo = {"plan", "--json", "undo", "last"};
        const std::vector<std::vector<std::string>> commands = {
            Args("status", ids, {"--json"}),  Args("check", ids, {"--json"}),
            Args("plan", ids, {"--json"}),    Args("apply", ids, {"--json", "--backup", backup.Get()}),
            Args("check", ids, {"--json"}),   planUndo,
            Args("plan", ids, {"--json", "restore"}), {"undo", "--json", backup.Get()},
            Args("restore", ids, {"--json"}), Args("restore", ids, {"--json"}),
        };
        for (const auto& args : commands) {
            const std::string command = args[0] == "plan" && args[2] == "undo"      ? "plan undo"
                                        : args[0] == "plan" && args[2] == "restore" ? "plan restore"
                                                                                   : args[0];
            SCOPED_TRACE(command);
            const RunResult r = RunCli(args);
            Json doc;
            std::string error;
            ASSERT_TRUE(ParseJson(r.out, &doc, &error)) << error << "\n" << r.out;
            ASSERT_EQ(Json::Type::Object, doc.type);
            EXPECT_EQ(head, names(doc)) << r.out;
            EXPECT_EQ("quietlynx-cli", doc["tool"].text);
            EXPECT_EQ(version, doc["version"].text);
            EXPECT_EQ(command, doc["command"].text);
            EXPECT_FALSE(doc["computer"].text.empty());
            EXPECT_EQ(0u, doc["user"].text.find("S-1-")) << doc["user"].text;
            EXPECT_EQ(20u, doc["time"].text.size()) << doc["time"].text;
            EXPECT_EQ('Z', doc["time"].text.back()) << doc["time"].text;
            const bool changing = args[0] == "apply" || args[0] == "undo" || args[0] == "restore";
            // A run is recorded by a changing command that changed something.
            if (!doc["run"].IsNull()) {
                EXPECT_TRUE(changing);
                EXPECT_TRUE(qlcli::IsRunId(doc["run"].text)) << doc["run"].text;
            }
            EXPECT_EQ(static_cast<double>(r.code), doc["exitCode"].number);
            for (const Json& id : doc["ids"].items) {
                const std::string effect = id["effect"].text;
                EXPECT_TRUE(effect == "yes" || effect == "no" || effect == "n/a") << id["id"].number << effect;
            }
            for (const Json& c : doc["changes"].items) EXPECT_EQ(change, names(c)) << c["call"].text;
            EXPECT_EQ(Json::Type::Object, doc["recap"].type);
            if (!changing) continue;
            std::size_t counted = 0;
            for (const char* part : {"changed", "already", "notReached", "notApplicable"}) {
                counted += doc["recap"][part].items.size();
            }
            EXPECT_EQ(doc["ids"].items.size(), counted);
        }
    }
    // Refused before a document of its own: the error is the document.
    PrefixGuard guard;
    KeysPresent();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check", "--json", "17"},
                                                 {"plan", "--json", "undo", "C:\\no-such-backup.txt"}}) {
        const RunResult r = RunCli(args);
        Json doc;
        std::string error;
        ASSERT_TRUE(ParseJson(r.out, &doc, &error)) << error << "\n" << r.out;
        EXPECT_EQ(std::vector<std::string>{"error"}, names(doc)) << r.out;
        EXPECT_EQ(2u, r.code);
        EXPECT_EQ(2, doc["error"]["exitCode"].number);
        EXPECT_EQ(NoCr(r.err), "quietlynx-cli: " + doc["error"]["message"].text + "\n");
    }
}

// Messenger is not registered in the prefix: tweak 15 is in effect, so
// check, plan and apply agree that nothing is to do, and apply neither
// starts the removal program nor waits for it (the log gets no line).
TEST(CliWine, TheMessengerRemovalRunsOnlyWhileMessengerIsRegistered) {
    PrefixGuard guard;
    KeysPresent();
    const RunResult check = RunCli({"check", "15"});
    ASSERT_EQ(0u, check.code) << "Messenger is registered in this prefix\n" << NoCr(check.out);
    const RunResult plan = RunCli({"plan", "15"});
    EXPECT_EQ(0u, plan.code) << NoCr(plan.out);
    EXPECT_NE(std::string::npos, NoCr(plan.out).find("  already: start program \"")) << NoCr(plan.out);
    TempPath log(".log");
    const RunResult apply = RunCli({"apply", "--log", log.Get(), "15"});
    EXPECT_EQ(0u, apply.code) << NoCr(apply.out) << NoCr(apply.err);
    const std::string out = NoCr(apply.out);
    EXPECT_NE(std::string::npos, out.find("apply 15: already so: start program \"")) << out;
    EXPECT_NE(std::string::npos, out.find("apply 15: already so: wait 10000 ms")) << out;
    EXPECT_EQ(std::string::npos, out.find(" -> ")) << out;
    EXPECT_NE(std::string::npos, out.find("apply: changed 0, already 1 (15), not reached 0, n/a 0\n")) << out;
    EXPECT_EQ("", ReadFileBytes(log.Get()));
}

// --log FILE on the real file system: the lines land behind what the file
// held, each a strict JSON object naming the call; a second apply adds
// nothing; a folder in the log's place stops the command before any change.
TEST(CliWine, TheLogIsAppendedToAndAFolderInItsPlaceStopsTheCommand) {
    PrefixGuard guard;
    KeysPresent();
    TempPath log(".log");
    const std::string earlier = "{\"written\":\"before\"}\r\n";
    WriteFileBytes(log.Get(), earlier);
    const RunResult apply = RunCli({"apply", "--log", log.Get(), "1", "4", "10"});
    ASSERT_EQ(0u, apply.code) << NoCr(apply.out) << NoCr(apply.err);
    const std::string text = ReadFileBytes(log.Get());
    ASSERT_EQ(0u, text.find(earlier));
    std::vector<std::string> calls;
    for (const std::string& l : Lines(apply.out, "apply ")) {
        const std::size_t arrow = l.rfind(" -> ");
        if (arrow != std::string::npos) calls.push_back(l.substr(l.find(": ") + 2, arrow - l.find(": ") - 2));
    }
    std::vector<std::string> logged;
    std::size_t at = earlier.size();
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        ASSERT_NE(std::string::npos, end) << text;
        Json line;
        std::string error;
        ASSERT_TRUE(ParseJson(text.substr(at, end - at), &line, &error)) << error << "\n" << text;
        EXPECT_EQ("apply", line["command"].text);
        EXPECT_EQ(0, line["code"].number) << line["call"].text;
        EXPECT_EQ('Z', line["time"].text.empty() ? ' ' : line["time"].text.back());
        EXPECT_EQ(0u, line["user"].text.find("S-1-")) << line["user"].text;
        if (line["call"].text.find("[DoReport]") != std::string::npos) {
            EXPECT_EQ("REG_DWORD 0x00000001 (1)", line["before"].text);
            EXPECT_EQ("REG_DWORD 0x00000000 (0)", line["after"].text);
        }
        logged.push_back(line["call"].text);
        at = end + 2;
    }
    EXPECT_EQ(calls, logged) << text;
    EXPECT_FALSE(logged.empty());

    const RunResult again = RunCli({"apply", "--log", log.Get(), "1", "4", "10"});
    EXPECT_EQ(0u, again.code);
    EXPECT_EQ(text, ReadFileBytes(log.Get()));

    // A folder where the log should be.
    ASSERT_EQ(0u, RunCli({"restore", "4"}).code);
    const PrefixSnap before = SnapPrefix();
    char folder[MAX_PATH];
    ASSERT_NE(0u, GetTempPathA(MAX_PATH, folder));
    const RunResult refused = RunCli({"apply", "--log", folder, "4"});
    EXPECT_EQ(2u, refused.code);
    EXPECT_NE(std::string::npos, NoCr(refused.err).find("for appending: it is a folder; nothing was changed\n"))
        << refused.err;
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
}

// The restore point as the system answers it: the run says once what it got,
// logs it before the changes, and goes on. Wine's System Restore sets no
// point and gives no reason; Windows with System Restore on sets one.
TEST(CliWine, TheRestorePointIsAskedForAndTheRunGoesOnWithoutOne) {
    PrefixGuard guard;
    KeysPresent();
    TempPath log(".log");
    const RunResult apply = RunCliWithRestorePoint({"apply", "--log", log.Get(), "4"});
    ASSERT_EQ(0u, apply.code) << NoCr(apply.out) << NoCr(apply.err);
    const std::string out = NoCr(apply.out);
    const bool made = out.find("apply: restore point ") != std::string::npos;
    EXPECT_TRUE(made || out.find("apply: no restore point: the system set none and gave no reason\n") != std::string::npos)
        << out;
    EXPECT_NE(std::string::npos, out.find("apply 4: now in effect\n")) << out;
    const std::string text = ReadFileBytes(log.Get());
    const std::size_t end = text.find("\r\n");
    ASSERT_NE(std::string::npos, end) << text;
    Json first;
    std::string error;
    ASSERT_TRUE(ParseJson(text.substr(0, end), &first, &error)) << error << "\n" << text;
    EXPECT_EQ("set a restore point", first["call"].text);
    EXPECT_EQ(made, !first["refused"].boolean) << text;
    EXPECT_NE(std::string::npos, text.find("[DoReport]", end)) << text;
    // Nothing left to change: no point asked for, nothing said.
    const RunResult again = RunCliWithRestorePoint({"apply", "4"});
    EXPECT_EQ(0u, again.code);
    EXPECT_EQ(std::string::npos, NoCr(again.out).find("restore point")) << NoCr(again.out);
    // --no-restore-point: not asked, nothing said.
    const RunResult restore = RunCliWithRestorePoint({"restore", "--no-restore-point", "4"});
    EXPECT_EQ(0u, restore.code);
    EXPECT_EQ(std::string::npos, NoCr(restore.out).find("restore point")) << NoCr(restore.out);
}

// An id file by a name outside the ANSI code page, as Notepad saves it
// (UTF-8 with a byte order mark, CRLF): its ids go in where it is named; a
// bad line is refused with its number and nothing changes.
TEST(CliWine, AnIdFileIsReadByItsWideNameAndABadLineChangesNothing) {
    PrefixGuard guard;
    KeysPresent();
    wchar_t dir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, dir);
    const std::wstring wide = std::wstring(dir) + L"ids-\u0418\u0432\u0430\u043d-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
    auto utf8 = [](const std::wstring& w) {
        std::string s(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr)), '\0');
        WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], static_cast<int>(s.size()), nullptr, nullptr);
        s.pop_back();
        return s;
    };
    auto write = [&](const std::string& bytes) {
        HANDLE f = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, f);
        DWORD written = 0;
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(f);
    };
    write("\xEF\xBB\xBF# baseline\r\n6\r\n\r\n1   # media player\r\n");
    const RunResult plan = RunCli({"plan", "4", "@" + utf8(wide)});
    EXPECT_EQ(3u, plan.code) << NoCr(plan.err);
    const std::string out = NoCr(plan.out);
    const std::size_t four = out.find("\n4 "), six = out.find("\n6 "), one = out.find("\n1 ");
    EXPECT_EQ(0u, out.find("4 ")) << out;
    EXPECT_TRUE(six != std::string::npos && one != std::string::npos && six < one) << out;
    EXPECT_EQ(std::string::npos, four) << out;

    write("6\r\n1,4\r\n");
    const PrefixSnap before = SnapPrefix();
    const RunResult bad = RunCli({"apply", "@" + utf8(wide)});
    EXPECT_EQ(2u, bad.code);
    EXPECT_EQ("", bad.out);
    EXPECT_NE(std::string::npos, NoCr(bad.err).find(": line 2: bad id \"1,4\" " + IdRange() + "; nothing was done\n"))
        << bad.err;
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
    DeleteFileW(wide.c_str());
}
