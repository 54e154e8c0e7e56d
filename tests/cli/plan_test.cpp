// "plan": the dry run of the engine's own apply records exactly the calls
// apply then makes, with the same answers, on every kind of system, for
// every id alone, for all of them, and for repeated ids, measured twice:
// against the record of the real run and the in-memory registry's own log
// of changes, and against the apply report's successful calls. A dry run
// changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "app/command_line.h"
#include "cli/run/converge_run.h"
#include "cli/formats/plan_text.h"
#include "cli/run/report.h"
#include "cli/run/step_report.h"
#include "cli/run/step_changes.h"
#include "cli/status.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"

namespace {

using qltest::CliFixture;
using ql::ChangeKind;
using ql::RecordedChange;

std::string Short(ql::RegKey root) {
    switch (root) {
        case ql::kClassesRoot: return "HKCR";
        case ql::kCurrentUser: return "HKCU";
        case ql::kLocalMachine: return "HKLM";
        default: return "HKU";
    }
}

// An effective registry change as the in-memory registry logs it.
std::string LogLine(const RecordedChange& c) {
    const std::string at = Short(c.root) + "\\" + c.key;
    switch (c.kind) {
        case ChangeKind::SetValue: return qlcli::LowerAscii("set " + at + " [" + c.value + "]");
        case ChangeKind::DeleteValue: return qlcli::LowerAscii("delval " + at + " [" + c.value + "]");
        case ChangeKind::DeleteKey: return qlcli::LowerAscii("delkey " + at);
        case ChangeKind::CreateKey: return qlcli::LowerAscii("create " + at);
        default: return std::string();
    }
}

// Everything a recorded call says, as one line.
std::string CallLine(const RecordedChange& c) {
    std::string data;
    for (std::uint8_t b : c.data) data += std::to_string(b) + ",";
    return std::to_string(c.tag) + " " + std::to_string(static_cast<int>(c.kind)) + " " + Short(c.root) + "\\" +
           qlcli::LowerAscii(c.key) + " [" + c.value + "] " + std::to_string(c.type) + " " + data + " " + c.service +
           " " + std::to_string(c.startType) + " " + c.file + "|" + c.parameters + "|" + c.directory + " " +
           std::to_string(c.milliseconds) + " -> " + std::to_string(c.result) + (c.effective ? " effective" : "");
}

struct Scenario {
    const char* name;
    std::function<void(ql::MemoryPlatform&)> prepare;
};

void XpThenApplyAll(ql::MemoryPlatform& p) {
    qltest::PrepareXp(p);
    ql::ScopedPlatform scope(ql::Platform{&p.registry, &p.services, &p.system, &p.prompts});
    CTweakEngine engine;
    for (TweakId id : qltest::AcceptedIds()) engine.ApplyTweak(id);
}

const Scenario kScenarios[] = {
    {"an empty system", [](ql::MemoryPlatform&) {}},
    {"a fresh XP", qltest::PrepareXp},
    {"XP with keys missing and stopped services",
     [](ql::MemoryPlatform& p) {
         qltest::PrepareXp(p);
         ql::ScopedPlatform scope(ql::Platform{&p.registry, &p.services, &p.system, &p.prompts});
         CTweakEngine e;
         e.DeleteRegistryKey(ql::kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion", "Webcheck");
         e.DeleteRegistryKey(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer", "Preferences");
         e.DeleteRegistryValue(ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue);
         e.DeleteRegistryKey(ql::kUsers, ".DEFAULT\\Software\\Policies", "Microsoft");
         p.registry.CreatePath(ql::kCurrentUser, std::string(ql::catalog::kPschedBase) +
                                                     "\\Group Policy Objects\\LocalMachine");
         p.registry.CreatePath(ql::kLocalMachine, std::string(ql::catalog::kAlexaKey) + "\\Sub");
         for (const char* name : {"ERSvc", "wuauserv", "Schedule"}) p.services.Find(name)->running = false;
         p.services.Uninstall("W32Time");
         p.system.suiteMask = 0x0300;
     }},
    {"XP where changes are refused",
     [](ql::MemoryPlatform& p) {
         qltest::PrepareXp(p);
         ql::ScopedPlatform scope(ql::Platform{&p.registry, &p.services, &p.system, &p.prompts});
         CTweakEngine e;
         // A write whose key is missing and whose parent refuses the keys
         // below it; a key that refuses writes; a key chain's base that
         // refuses to open for it.
         e.DeleteRegistryKey(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer", "Preferences");
         p.registry.RefuseAccess(ql::kCurrentUser, "Software\\Microsoft\\MediaPlayer", ql::kKeyCreateSubKey);
         p.registry.RefuseAccess(ql::kLocalMachine, ql::FindApplyWrite(4)->key, ql::kKeySetValue);
         p.registry.RefuseAccess(ql::kCurrentUser, ql::catalog::kPschedBase, ql::kKeySetValue);
     }},
    {"XP after every tweak was applied", XpThenApplyAll},
    {"a random system (seed 7)", [](ql::MemoryPlatform& p) { qltest::PrepareRandom(p, 7); }},
    {"a random system (seed 8)", [](ql::MemoryPlatform& p) { qltest::PrepareRandom(p, 8); }},
};

std::vector<std::vector<TweakId>> IdLists() {
    std::vector<std::vector<TweakId>> lists;
    for (TweakId id : qlcli::CatalogIds()) lists.push_back({id});
    lists.push_back(qltest::AcceptedIds());
    lists.push_back({0, 0});
    lists.push_back({14, 14});
    lists.push_back({26, 26});
    lists.push_back({10, 10, 12});
    lists.push_back({27, 26, 27, 1, 1});
    lists.push_back({13, 25, 17, 3});
    return lists;
}

std::string Describe(const std::vector<TweakId>& ids) {
    std::string s;
    for (TweakId id : ids) s += " " + std::to_string(id);
    return s;
}

// The places of a record's changes, each with the position that touches it.
std::set<std::string> PlacesOf(const ql::ChangeRecord& record) {
    using K = ql::ChangeKind;
    std::set<std::string> out;
    for (const ql::RecordedChange& c : record.changes) {
        std::string place;
        switch (c.kind) {
            case K::SetValue:
            case K::DeleteValue: place = "value " + std::to_string(c.root) + " " + c.key + " [" + c.value + "]"; break;
            case K::CreateKey:
            case K::DeleteKey: place = "key " + std::to_string(c.root) + " " + c.key; break;
            case K::OpenForChange:
                if (c.service.empty()) continue;
                place = "service " + c.service;
                break;
            case K::SetStartType:
            case K::StopService:
            case K::StartService: place = "service " + c.service; break;
            case K::StartProgram: place = "program " + c.file + " " + c.parameters; break;
            case K::Wait: continue;
        }
        std::transform(place.begin(), place.end(), place.begin(), [](unsigned char ch) { return std::tolower(ch); });
        out.insert(std::to_string(c.tag) + " " + place);
    }
    return out;
}

// Undo takes back only what applying the backup's ids can touch: the walk
// names every place any dry run of them touches, on every system, and makes
// no call that changes anything, nor waits.
TEST(Plan, EveryChangeOfApplyHoldsEveryPlaceADryRunTouches) {
    for (const Scenario& sc : kScenarios) {
        for (const auto& ids : IdLists()) {
            SCOPED_TRACE(std::string(sc.name) + ", ids" + Describe(ids));
            CliFixture f;
            sc.prepare(f.mem);
            const std::string before = f.State();
            f.mem.registry.ClearLog();
            f.mem.services.ClearLog();
            f.mem.system.starts.clear();
            f.mem.system.sleeps.clear();
            std::set<std::string> every;
            {
                ql::ScopedPlatform scope(f.env.platform);
                every = PlacesOf(qlcli::EveryChangeOfApply(ids));
            }
            EXPECT_TRUE(f.mem.registry.Log().empty());
            EXPECT_EQ(before, f.State());
            EXPECT_TRUE(f.mem.system.starts.empty());
            EXPECT_TRUE(f.mem.system.sleeps.empty());
            for (const std::string& place : PlacesOf(qlcli::DryRunApply(ids, f.env.platform, f.probe, f.env.lastError))) {
                EXPECT_TRUE(every.count(place)) << place;
            }
        }
    }
}

TEST(Plan, DryRunRecordsExactlyTheCallsApplyMakes) {
    for (const Scenario& sc : kScenarios) {
        for (const auto& ids : IdLists()) {
            SCOPED_TRACE(std::string(sc.name) + ", ids" + Describe(ids));
            CliFixture f;
            sc.prepare(f.mem);
            const std::string before = f.State();
            f.mem.registry.ClearLog();
            f.mem.system.starts.clear();
            f.mem.system.sleeps.clear();
            const ql::ChangeRecord dry = qlcli::DryRunApply(ids, f.env.platform, f.probe, f.env.lastError);
            EXPECT_TRUE(f.mem.registry.Log().empty()) << "the dry run changed the registry";
            ASSERT_EQ(before, f.State());
            EXPECT_EQ(0, f.mem.registry.OpenHandles());
            EXPECT_TRUE(f.mem.system.starts.empty());
            EXPECT_TRUE(f.mem.system.sleeps.empty());

            qlcli::Report report(f.console);
            qlcli::ChangeLog recording(report);
            {
                ql::StateOverlay walked(f.env.platform, f.probe, f.env.lastError);
                qlcli::StepReport steps(recording, walked.Keys());
                ql::ScopedPlatform scope(f.env.platform);
                ql::WalkOptions walk;
                walk.observer = &steps;
                walk.lastError = f.env.lastError;
                qlcli::ApplyEach(ids, [&](std::size_t i) { recording.SetTag(static_cast<int>(i)); }, walk);
            }
            std::vector<std::string> planned, made;
            for (const RecordedChange& c : dry.changes) {
                // A dry run cannot start a program; it assumes it starts.
                if (!c.assumed) planned.push_back(CallLine(c));
            }
            for (const RecordedChange& c : recording.Record().changes) {
                if (c.kind != ChangeKind::StartProgram) made.push_back(CallLine(c));
            }
            EXPECT_EQ(planned, made);
            // Where the system refuses, both say so: the key that did not open for the change.
            if (std::string(sc.name) == "XP where changes are refused" && ids.size() == 1 &&
                (ids[0] == 1 || ids[0] == 4 || ids[0] == 26)) {
                const auto& changes = recording.Record().changes;
                EXPECT_TRUE(std::any_of(changes.begin(), changes.end(), [](const RecordedChange& c) {
                    return c.kind == ChangeKind::OpenForChange && c.result == ql::kErrorAccessDenied;
                })) << Describe(ids);
            }

            std::vector<std::string> effective, logged;
            for (const RecordedChange* c : dry.EffectiveRegistryChanges()) effective.push_back(LogLine(*c));
            for (const std::string& l : f.mem.registry.Log()) logged.push_back(qlcli::LowerAscii(l));
            EXPECT_EQ(effective, logged);
            std::vector<std::string> programs, started;
            for (const RecordedChange& c : dry.changes) {
                if (c.kind == ChangeKind::StartProgram) programs.push_back(c.file + "|" + c.parameters + "|" + c.directory);
            }
            for (const auto& st : f.mem.system.starts) started.push_back(st.file + "|" + st.parameters + "|" + st.directory);
            EXPECT_EQ(programs, started);
        }
    }
}

// "  change: X  (now: ...)" lines of the plan text, as X.
std::vector<std::string> PlannedChanges(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : qltest::LinesStartingWith(text, "  change: ")) out.push_back(l.substr(0, l.rfind("  (")));
    return out;
}

// "apply N: X -> 0 (ok)" lines of the apply report, as X.
std::vector<std::string> SuccessfulCalls(const std::string& report) {
    std::vector<std::string> out;
    for (const std::string& l : qltest::LinesStartingWith(report, "apply ")) {
        const std::size_t arrow = l.rfind(" -> ");
        if (arrow == std::string::npos || l.substr(arrow) != " -> 0 (ok)") continue;
        const std::size_t colon = l.find(": ");
        out.push_back(l.substr(colon + 2, arrow - colon - 2));
    }
    return out;
}

// The id lists the command line takes: numbers outside the catalog are a
// usage error there.
std::vector<std::vector<TweakId>> CatalogIdLists() {
    std::vector<std::vector<TweakId>> lists;
    for (auto ids : IdLists()) {
        ids.erase(std::remove_if(ids.begin(), ids.end(), [](TweakId id) { return !ql::FindCatalogEntry(id); }),
                  ids.end());
        lists.push_back(ids);
    }
    return lists;
}

TEST(Plan, TextListsExactlyTheCallsApplyReportsAsDone) {
    for (const Scenario& sc : kScenarios) {
        for (const auto& ids : CatalogIdLists()) {
            CliFixture f;
            sc.prepare(f.mem);
            std::vector<std::string> args = {"plan"};
            for (TweakId id : ids) args.push_back(std::to_string(id));
            const qltest::Result plan = f.Run(args);
            const std::string before = f.State();
            args[0] = "apply";
            const qltest::Result apply = f.Run(args);
            EXPECT_EQ(PlannedChanges(plan.out), SuccessfulCalls(apply.out))
                << sc.name << ", ids" << Describe(ids) << "\n--- plan\n" << plan.out << "--- apply\n" << apply.out;
            // Changes pending (3, as a check mode says it) whenever apply
            // changes the system or starts a program.
            const bool starts = plan.out.find("  change: start program") != std::string::npos;
            if (before != f.State() || starts) {
                EXPECT_EQ(3, plan.code) << sc.name << ", ids" << Describe(ids) << "\n" << plan.out;
            }
        }
    }
}

TEST(Plan, TextShowsEachStepWithTheCurrentState) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.PutDword(ql::kCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "NoUpdateCheck", 0);
    f.mem.services.Find("Schedule")->running = false;
    const qltest::Result r = f.Run({"plan", "7", "6", "12", "0", "26", "13", "15"});
    ASSERT_EQ(3, r.code);
    const std::string gpo = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects";
    const std::string expected =
        "7 Keine \xC3\x9C" "berpr\xC3\xBC" "fung auf Updates\n"
        "  change: set HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main [NoUpdateCheck] "
        "REG_DWORD 0x00000001 (1)  (now: REG_DWORD 0x00000000 (0))\n"
        "6 label 10\n"
        "  change: set HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck [NoScheduledUpdates] "
        "REG_DWORD 0x00000001 (1)  (now: absent)\n"
        "12 label 26\n"
        "  change: set start type of service Schedule to 4 (disabled)  (now: 2 (automatic))\n"
        "  already: stop service Schedule  (now: stopped)\n"
        "0 label 27\n"
        "  change: delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
        "{c95fe080-8f5d-11d2-a20b-00aa003c157a}  (now: present)\n"
        "26 label 36\n"
        "  change: create key " + gpo + "  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine\\Software  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine\\Software\\Policies  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows  (now: absent)\n"
        "  change: create key " + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched  (now: absent)\n"
        "  change: set " + gpo + "\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched [NonBestEffortLimit] "
        "REG_DWORD 0x00000000 (0)  (now: absent)\n"
        "13 label 35\n"
        "  does not apply: the tweak does nothing\n"
        "15 label 21\n"
        "  change: start program \"C:\\WINDOWS\\system32\\RunDll32.exe\" with \"advpack.dll,LaunchINFSection "
        "C:\\WINDOWS\\INF\\msmsgs.inf,BLC.Remove\" in \"C:\\WINDOWS\", hidden  (a dry run starts no program)\n"
        "  then: wait 10000 ms\n";
    EXPECT_EQ(expected, r.out);
}

TEST(Plan, SaysWhyAStepChangesNothing) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.CreatePath(ql::kLocalMachine, std::string(ql::catalog::kAlexaKey) + "\\Sub");
    f.mem.services.Uninstall("ERSvc");
    f.mem.system.suiteMask = 0x0300;
    const qltest::Result r = f.Run({"plan", "0", "9", "14", "14", "16"});
    ASSERT_EQ(3, r.code);
    // The system refuses to delete a key with a subkey, and the dry run
    // answers as it would.
    EXPECT_NE(std::string::npos, r.out.find("0 label 27\n  no effect: delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\"
                                            "Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-"
                                            "00aa003c157a} -> 5 (access denied)  (now: present)\n"))
        << r.out;
    // A service that is not installed: the tweak does not apply.
    EXPECT_NE(std::string::npos, r.out.find("9 label 16\n  does not apply: service ERSvc is not installed\n")) << r.out;
    // The second 14 finds the value the first one deletes gone.
    EXPECT_NE(std::string::npos, r.out.find("14 label 20\n  change: delete value HKEY_CURRENT_USER\\Software\\Microsoft\\"
                                            "Windows\\CurrentVersion\\Run [MSMSGS]  (now: REG_SZ"))
        << r.out;
    EXPECT_NE(std::string::npos, r.out.find("14 label 20\n  already: delete value HKEY_CURRENT_USER\\Software\\"
                                            "Microsoft\\Windows\\CurrentVersion\\Run [MSMSGS]  (now: absent)\n"))
        << r.out;
    // Not Professional: the tweak does not apply.
    EXPECT_NE(std::string::npos, r.out.find("16 label 22\n  does not apply: the account is deleted on Windows XP "
                                            "Professional only; here: Windows XP Home Edition\n"))
        << r.out;
}

}  // namespace

namespace {

// A chain's key that is there already is left as it is: the walk's rule
// judges each key the chain's call made, not only its last.
TEST(Plan, AChainsKeyThatIsThereIsAlready) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    f.mem.registry.PutString(ql::kLocalMachine, ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue, "1");
    f.mem.registry.CreatePath(ql::kCurrentUser, "Software\\Policies\\Microsoft\\Office");
    const qltest::Result r = f.Run({"plan", "27"});
    const std::string office = "HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Office";
    EXPECT_NE(std::string::npos, r.out.find("  already: create key " + office + "  (now: present)\n"
                                            "  change: create key " + office + "\\10.0  (now: absent)\n"))
        << r.out;
}

// The one rule read off a record: the state before as each answer tells it.
TEST(Plan, ARecordedCallIsAlreadySoByTheWalksRule) {
    auto call = [](ChangeKind kind, long result, bool priorPresent) {
        RecordedChange c;
        c.kind = kind;
        c.result = result;
        c.priorPresent = priorPresent;
        c.type = c.priorType = ql::kRegDword;
        c.data = c.priorData = {1, 0, 0, 0};
        c.startType = c.priorStartType = ql::kServiceDisabled;
        return c;
    };
    RecordedChange otherBytes = call(ChangeKind::SetValue, 0, true);
    otherBytes.priorData = {0, 0, 0, 0};
    RecordedChange otherType = call(ChangeKind::SetValue, 0, true);
    otherType.priorType = ql::kRegBinary;
    RecordedChange otherStart = call(ChangeKind::SetStartType, 0, true);
    otherStart.priorStartType = ql::kServiceDemandStart;
    const struct {
        const char* what;
        RecordedChange c;
        bool already;
    } cases[] = {
        {"a value written with the bytes it had", call(ChangeKind::SetValue, 0, true), true},
        {"a value written with other bytes", otherBytes, false},
        {"a value written with another type", otherType, false},
        {"a value written that was absent", call(ChangeKind::SetValue, 0, false), false},
        {"a write refused", call(ChangeKind::SetValue, ql::kErrorAccessDenied, true), false},
        {"a value to delete not found", call(ChangeKind::DeleteValue, ql::kErrorFileNotFound, false), true},
        {"a value deleted", call(ChangeKind::DeleteValue, 0, true), false},
        {"a value's deletion refused", call(ChangeKind::DeleteValue, ql::kErrorAccessDenied, false), false},
        {"a key to delete not found", call(ChangeKind::DeleteKey, ql::kErrorFileNotFound, false), true},
        {"a key with subkeys not deleted", call(ChangeKind::DeleteKey, ql::kErrorAccessDenied, true), false},
        {"a key created that was there", call(ChangeKind::CreateKey, 0, true), true},
        {"a key made", call(ChangeKind::CreateKey, 0, false), false},
        {"a key's creation refused", call(ChangeKind::CreateKey, ql::kErrorAccessDenied, true), false},
        {"a start type set as it was", call(ChangeKind::SetStartType, 0, true), true},
        {"a start type changed", otherStart, false},
        {"a stop of a stopped service", call(ChangeKind::StopService, ql::kErrorServiceNotActive, false), true},
        {"a stop of a running service", call(ChangeKind::StopService, 0, true), false},
        {"a stop the service cannot take", call(ChangeKind::StopService, ql::kErrorServiceCannotAcceptControl, false),
         false},
        {"a start of a running service", call(ChangeKind::StartService, ql::kErrorServiceAlreadyRunning, true), true},
        {"a start of a disabled service", call(ChangeKind::StartService, ql::kErrorServiceDisabled, false), false},
        {"a start of a stopped service", call(ChangeKind::StartService, 0, false), false},
        {"a key not opened for changing", call(ChangeKind::OpenForChange, ql::kErrorFileNotFound, false), false},
        {"a program started", call(ChangeKind::StartProgram, 0, false), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.already, qlcli::IsAlreadySoAsRecorded(c.c));
    }
}

}  // namespace
