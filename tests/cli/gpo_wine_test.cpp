// export --gpo under Wine against the prefix's real registry and services:
// for every id and a table of before-states, what the written files express
// (read back by our reader and carried out as the Group Policy client does)
// leaves the prefix as apply leaves it, but for what the summary lists as
// left out. Folder names reach the file system whole through the wide
// command line; a folder in the way stays untouched; the README example runs
// as printed. Every test puts the prefix back as it found it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/command_line.h"
#include "cli/gpo_command.h"
#include "cli/formats/gpo_export.h"
#include "cli/formats/reg_text.h"
#include "platform/win32/win32_gpo_files.h"
#include "engine/catalog.h"
#include "tests/cli/wine_process.h"
#include "tests/cli/wine_snapshot.h"

namespace {

using namespace qltest;

const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

std::string NoCr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

// A folder name in the temporary folder that does not exist yet; removed
// with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        static int n = 0;
        char dir[MAX_PATH] = {};
        GetTempPathA(MAX_PATH, dir);
        m_path = std::string(dir) + "qlgpo_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
    }
    ~TempFolder() { Remove(m_path); }
    const std::string& Get() const { return m_path; }

    static void Remove(const std::string& path) {
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = f.cFileName;
                if (name == "." || name == "..") continue;
                if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(path + "\\" + name);
                } else {
                    DeleteFileA((path + "\\" + name).c_str());
                }
            } while (FindNextFileA(h, &f));
            FindClose(h);
        }
        RemoveDirectoryA(path.c_str());
    }

private:
    std::string m_path;
};

bool Installed(const std::string& name) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, name.c_str(), SERVICE_QUERY_STATUS) : nullptr;
    const bool installed = service != nullptr;
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
    return installed;
}

// The Group Policy client's part: each registry entry made in HKLM or HKCU
// (keys created as needed, deleted keys with their whole tree), each
// service's start type set; a running service keeps running.
void CarryOut(const qlcli::GpoRead& gpo) {
    const struct {
        HKEY root;
        const std::vector<qlcli::PolicyChange>* changes;
    } parts[] = {{HKEY_LOCAL_MACHINE, &gpo.machine}, {HKEY_CURRENT_USER, &gpo.user}};
    for (const auto& p : parts) {
        for (const qlcli::PolicyChange& c : *p.changes) {
            switch (c.kind) {
                case qlcli::PolicyKind::SetValue:
                    PutValue(p.root, c.key, c.name, c.type, std::vector<BYTE>(c.data.begin(), c.data.end()));
                    break;
                case qlcli::PolicyKind::DeleteValue:
                    RemoveValue(p.root, c.key, c.name);
                    break;
                case qlcli::PolicyKind::CreateKey:
                    MakeKey(p.root, c.key);
                    break;
                case qlcli::PolicyKind::DeleteKey:
                    RemoveTree(p.root, c.key);
                    break;
            }
        }
    }
    for (const qlcli::ServiceSetting& s : gpo.services) {
        // The security extension passes by a service the computer lacks.
        if (!Installed(s.name)) continue;
        ServiceSnap now = SnapService(s.name);
        now.startType = s.startType;
        ASSERT_TRUE(SetService(s.name, now)) << s.name;
    }
}

// --- before-states ---

// A fresh XP, with values of their own where the tweaks write and it has
// none, and one service running.
void ValuesOn() {
    LayFacts(PrefixFreshXp());
    PutValue(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", REG_BINARY, {1});
    PutDword(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
             "EnableBalloonTips", 1);
    PutDword(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Outlook Express", "Hide Messenger", 0);
    SetService("wuauserv", ServiceSnap{SERVICE_DEMAND_START, true});
    SetService("Schedule", ServiceSnap{SERVICE_AUTO_START, false});
}

void KeysMissing() {
    RemoveTree(HKEY_CURRENT_USER, "Software\\Microsoft\\MediaPlayer");
    RemoveTree(HKEY_CURRENT_USER, "Software\\Policies");
    RemoveTree(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects");
    for (const char* k : {"SOFTWARE\\Microsoft\\PCHealth", "SYSTEM\\CurrentControlSet\\Services\\W32Time",
                          "Software\\Microsoft\\Outlook Express", ql::catalog::kAlexaParent}) {
        RemoveTree(HKEY_LOCAL_MACHINE, k);
    }
    RemoveTree(HKEY_USERS, ".DEFAULT\\Software\\Policies");
    RemoveValue(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS");
    SetService("wuauserv", ServiceSnap{SERVICE_DISABLED, false});
    SetService("Schedule", ServiceSnap{SERVICE_DISABLED, false});
}

// Values of other types where the tweaks write, the Alexa key with a subkey
// (its deletion is refused), chains made halfway.
void OtherTypesAndASubkey() {
    ValuesOn();
    PutValue(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", REG_DWORD, {1, 0, 0, 0});
    PutText(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", "1");
    PutValue(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8});
    PutText(HKEY_LOCAL_MACHINE, kW32TimeParams, "Type", "\xC4nderung \x80");
    PutValue(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS", REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
    PutText(HKEY_LOCAL_MACHINE, std::string(ql::catalog::kAlexaKey) + "\\Sub", "x", "y");
    MakeKey(HKEY_CURRENT_USER, std::string(ql::catalog::kPschedBase) + "\\Group Policy Objects\\LocalMachine");
    MakeKey(HKEY_CURRENT_USER, std::string(ql::catalog::kOfficePolicyBaseUser) + "\\Office\\10.0");
    SetService("wuauserv", ServiceSnap{SERVICE_AUTO_START, false});
}

struct Prepared {
    const char* name;
    void (*prepare)();
};
const Prepared kStates[] = {
    {"values on, keys present, a service running", ValuesOn},
    {"keys missing, services disabled", KeysMissing},
    {"other types, the Alexa key with a subkey", OtherTypesAndASubkey},
};

std::vector<std::string> Args(const std::string& dir, const std::vector<TweakId>& ids, bool force = false,
                              bool here = false) {
    std::vector<std::string> a = {"export", "--gpo", dir};
    if (force) a.push_back("--force");
    if (here) a.push_back("--here");
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

std::string Describe(const std::vector<TweakId>& ids) {
    std::string s;
    for (TweakId id : ids) s += " " + std::to_string(id);
    return s;
}

// The ids that apply on the prefix as it is: apply passes the others by
// (Office XP, Messenger, a service not installed), an export carries them.
std::vector<TweakId> Applicable(const std::vector<TweakId>& ids) {
    std::vector<std::string> args = {"status"};
    for (TweakId id : ids) args.push_back(std::to_string(id));
    const std::string out = NoCr(RunCli(args).out);
    std::vector<TweakId> kept;
    for (TweakId id : ids) {
        char head[16];
        std::snprintf(head, sizeof head, "\n%2d  n/a ", static_cast<int>(id));
        if (out.find(head) == std::string::npos) kept.push_back(id);
    }
    return kept;
}

// Exports the ids with --here, applies them for real and carries out the
// files on the same before-state: equal, once the summary's left-out places
// are taken as apply left them.
void ExpectGpoDoesWhatApplyDoes(const Prepared& state, const std::vector<TweakId>& asked) {
    PrefixGuard guard;
    state.prepare();
    const std::vector<TweakId> ids = Applicable(asked);
    if (ids.empty()) return;
    const PrefixSnap before = SnapPrefix();
    TempFolder dir;
    const RunResult exported = RunCli(Args(dir.Get(), ids, false, true));
    ASSERT_EQ(0u, exported.code) << exported.err;
    EXPECT_TRUE(before == SnapPrefix()) << "the export changed the prefix\n" << Diff(before, SnapPrefix());
    ql::Win32GpoFiles files;
    qlcli::GpoRead gpo;
    std::string error;
    ASSERT_TRUE(qlcli::ReadGpoFolder(files, dir.Get(), &gpo, &error)) << error;

    std::vector<std::string> applyArgs = {"apply"};
    for (TweakId id : ids) applyArgs.push_back(std::to_string(id));
    const RunResult applied = RunCli(applyArgs);
    ASSERT_NE(2u, applied.code) << applied.err;
    PrefixSnap byApply = SnapPrefix();
    RestorePrefix(before);
    ASSERT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
    CarryOut(gpo);
    const PrefixSnap byGpo = SnapPrefix();

    // What the summary lists as left out stays as it was before.
    const std::string summary = NoCr(exported.out);
    for (std::size_t i = 0; i < Areas().size(); ++i) {
        const bool listed = summary.find("left out: set HKEY_USERS\\") != std::string::npos ||
                            summary.find("left out: create key HKEY_USERS\\") != std::string::npos;
        if (Areas()[i].root == HKEY_USERS && listed) {
            for (std::size_t v = 0; v < PrefixViews().size(); ++v) {
                const std::size_t k = i * PrefixViews().size() + v;
                byApply.keys[k] = before.keys[k];
            }
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (summary.find(std::string("left out: stop service ") + kServices[i] + " ") != std::string::npos) {
            byApply.services[i].running = before.services[i].running;
        }
    }
    EXPECT_TRUE(byApply == byGpo) << state.name << ", ids" << Describe(ids) << "\n"
                              << Diff(byApply, byGpo) << "--- summary\n" << summary;
}

TEST(GpoWine, TheFilesOfHereDoWhatApplyDoesForEveryIdAndBeforeState) {
    std::vector<TweakId> all;
    for (int id = ql::kFirstTweak; id <= ql::kLastTweak; ++id) {
        if (id != 15 && ql::FindCatalogEntry(id) && ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id))) {
            all.push_back(id);
        }
    }
    for (const Prepared& state : kStates) {
        for (TweakId id : all) ExpectGpoDoesWhatApplyDoes(state, {id});
        ExpectGpoDoesWhatApplyDoes(state, all);
    }
}

// The HKEY_USERS part of 27, the stop of a running service and the refused
// deletion of the Alexa key with a subkey are listed, not written. Office XP
// is installed for the time: without it apply, and so --here, passes 27 by.
TEST(GpoWine, TheSummaryListsWhatIsLeftOut) {
    PrefixGuard guard;
    OtherTypesAndASubkey();
    PutText(HKEY_LOCAL_MACHINE, ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue, "1");
    SetService("wuauserv", ServiceSnap{SERVICE_DEMAND_START, true});
    TempFolder dir;
    const RunResult r = RunCli(Args(dir.Get(), {0, 10, 27}, false, true));
    ASSERT_EQ(0u, r.code) << r.err;
    const std::string out = NoCr(r.out);
    for (const char* line : {
             "  no change here: delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a} (fails here: 5 (access denied))\n",
             "  left out: stop service wuauserv (Group Policy sets the start type only",
             "  left out: set HKEY_USERS\\.Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common [DWNeverUpload]",
         }) {
        EXPECT_NE(std::string::npos, out.find(line)) << line << "\n" << out;
    }
    const RunResult show = RunCli({"show-gpo", dir.Get()});
    ASSERT_EQ(0u, show.code) << show.err;
    EXPECT_EQ(std::string::npos, show.out.find("Extensions")) << show.out;
    EXPECT_EQ(std::string::npos, show.out.find("HKEY_USERS")) << show.out;
}

// --- the fleet: files made on one computer, carried out on others ---

// The other computers of the fleet: values on, and values of other types
// and data, chains made halfway, the misspelt policy key holding a value.
void OtherValues() {
    OtherTypesAndASubkey();
    RemoveTree(HKEY_LOCAL_MACHINE, std::string(ql::catalog::kAlexaKey) + "\\Sub");
    PutDword(HKEY_CURRENT_USER, ql::catalog::kPschedKeyLokal, ql::catalog::kPschedValue, 20);
    SetService("Schedule", ServiceSnap{SERVICE_DEMAND_START, true});
}

// Made where Messenger does not start with Windows, the Alexa key is gone,
// keys are missing and the services are disabled: the export still carries
// every deletion and start type, and on computers where there is something
// to delete or disable, importing the registry file with regedit and
// carrying out the GPO as the client does leave every place they carry as
// apply leaves it there.
TEST(GpoWine, TheExportsCarryTheDesiredStateToOtherComputers) {
    std::vector<TweakId> ids;
    for (int id = ql::kFirstTweak; id <= ql::kLastTweak; ++id) {
        if (id != 15 && ql::FindCatalogEntry(id) && ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id))) ids.push_back(id);
    }
    TempFolder dir;
    std::string reg;
    {
        PrefixGuard guard;
        KeysMissing();
        const RunResult gpo = RunCli(Args(dir.Get(), ids));
        ASSERT_EQ(0u, gpo.code) << gpo.err;
        std::vector<std::string> exportArgs = {"export"};
        for (TweakId id : ids) exportArgs.push_back(std::to_string(id));
        const RunResult file = RunCli(exportArgs);
        ASSERT_EQ(0u, file.code) << file.err;
        reg = file.out;
        EXPECT_NE(std::string::npos, NoCr(gpo.out).find("  in the GPO: delete value HKEY_CURRENT_USER\\Software\\"
                                                        "Microsoft\\Windows\\CurrentVersion\\Run [MSMSGS]\n"))
            << gpo.out;
        EXPECT_NE(std::string::npos, reg.find("\"MSMSGS\"=-\r\n")) << reg;
    }
    ql::Win32GpoFiles files;
    qlcli::GpoRead gpo;
    std::string error;
    ASSERT_TRUE(qlcli::ReadGpoFolder(files, dir.Get(), &gpo, &error)) << error;
    EXPECT_TRUE(gpo.foreign.empty());
    TempPath regFile(".reg");
    WriteFileBytes(regFile.Get(), reg);

    const Prepared targets[] = {{"values on, a service running", ValuesOn}, {"other values", OtherValues}};
    for (const Prepared& target : targets) {
        PrefixGuard guard;
        target.prepare();
        // Messenger and Office XP installed: the companion's apply passes an
        // id by where its product is absent, while the files carry every id,
        // so only there does apply do all that the files do.
        PutText(HKEY_CLASSES_ROOT, ql::catalog::kMessengerServerKey, "", "C:\\Programme\\Messenger\\msmsgs.exe");
        PutText(HKEY_LOCAL_MACHINE, ql::catalog::kOfficeInstallKey, ql::catalog::kOfficeInstallValue, "1");
        const PrefixSnap before = SnapPrefix();
        std::vector<std::string> applyArgs = {"apply"};
        for (TweakId id : ids) applyArgs.push_back(std::to_string(id));
        const RunResult applied = RunCli(applyArgs);
        ASSERT_NE(2u, applied.code) << applied.err;
        const PrefixSnap byApply = SnapPrefix();

        RestorePrefix(before);
        const RunResult import = ImportWithRegedit(regFile.Get());
        ASSERT_EQ(0u, import.code) << import.out << import.err;
        PrefixSnap byFile = SnapPrefix();
        // A registry file carries no start types.
        PrefixSnap applyForFile = byApply;
        applyForFile.services = before.services;
        EXPECT_TRUE(applyForFile == byFile) << target.name << ", the registry file\n" << Diff(applyForFile, byFile);

        RestorePrefix(before);
        CarryOut(gpo);
        const PrefixSnap byGpo = SnapPrefix();
        // Group Policy writes no HKEY_USERS and stops no service.
        PrefixSnap applyForGpo = byApply;
        for (std::size_t i = 0; i < Areas().size(); ++i) {
            if (Areas()[i].root != HKEY_USERS) continue;
            for (std::size_t v = 0; v < PrefixViews().size(); ++v) {
                const std::size_t k = i * PrefixViews().size() + v;
                applyForGpo.keys[k] = before.keys[k];
            }
        }
        for (std::size_t i = 0; i < 2; ++i) applyForGpo.services[i].running = before.services[i].running;
        EXPECT_TRUE(applyForGpo == byGpo) << target.name << ", the GPO\n" << Diff(applyForGpo, byGpo);
    }
}

// Someone who can write the folder's parent swaps the folder for another
// policy folder while the export writes: the held folder cannot be moved,
// and nothing lands in the other one.
TEST(GpoWine, AFolderSwappedDuringTheExportGetsNothingWritten) {
    TempFolder dir, victim, away;
    ASSERT_TRUE(CreateDirectoryA(victim.Get().c_str(), nullptr));
    WriteFileBytes(victim.Get() + "\\gpt.ini", "victim");
    qlcli::GpoContent gpo;
    gpo.machine.push_back(qlcli::PolicyChange{qlcli::PolicyKind::SetValue, "Software\\X", "V", REG_DWORD, {1, 0, 0, 0}});
    gpo.services.push_back(qlcli::ServiceSetting{"wuauserv", 4, ""});
    const struct {
        const char* what;
        std::string from, to;
    } swaps[] = {
        {"the folder", dir.Get(), away.Get()},
        {"its Machine folder", dir.Get() + "\\Machine", away.Get()},
    };
    for (const auto& swap : swaps) {
        ql::Win32GpoFiles files;
        int writes = 0;
        bool moved = false;
        files.beforeWrite = [&](const std::string&) {
            if (++writes != 2) return true;
            moved = MoveFileA(swap.from.c_str(), swap.to.c_str()) != 0;
            if (moved) MoveFileA(victim.Get().c_str(), swap.from.c_str());
            return true;
        };
        std::uint32_t version = 0;
        std::string error;
        const bool ok = qlcli::WriteGpoFolder(files, dir.Get(), true, gpo, "summary\n", &version, &error);
        EXPECT_FALSE(moved) << swap.what << " was moved while held";
        EXPECT_TRUE(ok) << swap.what << ": " << error;
        EXPECT_EQ("victim", ReadFileBytes(victim.Get() + "\\gpt.ini")) << swap.what;
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((victim.Get() + "\\Machine").c_str())) << swap.what;
        EXPECT_NE(std::string::npos, ReadFileBytes(dir.Get() + "\\gpt.ini").find("Version=")) << swap.what;
        if (moved) {
            // Put the folders back for the next case.
            MoveFileA(swap.from.c_str(), victim.Get().c_str());
            MoveFileA(swap.to.c_str(), swap.from.c_str());
        }
    }
}

// A write that fails takes away what the export made, so that the same
// command runs again without --force.
TEST(GpoWine, AFailedExportLeavesNothingBehind) {
    TempFolder dir;
    ql::Win32GpoFiles files;
    qlcli::GpoContent gpo;
    gpo.user.push_back(qlcli::PolicyChange{qlcli::PolicyKind::DeleteValue, "Software\\X", "V", 0, {}});
    int writes = 0;
    files.beforeWrite = [&](const std::string&) { return ++writes != 3; };
    std::uint32_t version = 0;
    std::string error;
    EXPECT_FALSE(qlcli::WriteGpoFolder(files, dir.Get(), false, gpo, "summary\n", &version, &error));
    EXPECT_NE(std::string::npos, error.find("cannot write")) << error;
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(dir.Get().c_str()));
    files.beforeWrite = nullptr;
    EXPECT_TRUE(qlcli::WriteGpoFolder(files, dir.Get(), false, gpo, "summary\n", &version, &error)) << error;
    EXPECT_EQ(0x00010001u, version);
    // Into a folder that held something: that stays, and only that.
    TempFolder mine;
    ASSERT_TRUE(CreateDirectoryA(mine.Get().c_str(), nullptr));
    WriteFileBytes(mine.Get() + "\\mine.txt", "kept");
    writes = 0;
    files.beforeWrite = [&](const std::string&) { return ++writes != 5; };
    EXPECT_FALSE(qlcli::WriteGpoFolder(files, mine.Get(), true, gpo, "summary\n", &version, &error));
    std::vector<qlcli::GpoEntry> left;
    ASSERT_TRUE(files.List(mine.Get(), &left));
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ("mine.txt", left[0].path);
}

TEST(GpoWine, AFolderInTheWayIsLeftAsItWas) {
    TempFolder dir;
    ASSERT_TRUE(CreateDirectoryA(dir.Get().c_str(), nullptr));
    const std::string mine = dir.Get() + "\\mine.txt";
    WriteFileBytes(mine, "kept");
    const RunResult r = RunCli(Args(dir.Get(), {4}));
    EXPECT_EQ(2u, r.code);
    EXPECT_EQ(0u, r.err.find("quietlynx-cli: ")) << r.err;
    EXPECT_EQ("kept", ReadFileBytes(mine));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((dir.Get() + "\\gpt.ini").c_str()));

    const RunResult forced = RunCli(Args(dir.Get(), {4}, true));
    EXPECT_EQ(0u, forced.code) << forced.err;
    EXPECT_EQ("kept", ReadFileBytes(mine));
    EXPECT_EQ(0u, ReadFileBytes(dir.Get() + "\\gpt.ini").find("[General]\r\nVersion=65537\r\ngPCMachineExtensionNames="));
    const RunResult again = RunCli(Args(dir.Get(), {4}, true));
    EXPECT_EQ(0u, again.code) << again.err;
    EXPECT_EQ(0u, ReadFileBytes(dir.Get() + "\\gpt.ini").find("[General]\r\nVersion=131074\r\ngPCMachineExtensionNames="));

    const std::string file = dir.Get() + "\\mine.txt";
    const RunResult onFile = RunCli(Args(file, {4}, true));
    EXPECT_EQ(2u, onFile.code);
    EXPECT_EQ("kept", ReadFileBytes(mine));
}

// A folder name outside the code page, given on the wide command line.
TEST(GpoWine, AWideFolderNameReachesTheFileSystemWhole) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring dir = std::wstring(temp) + L"qlgpo_\x0418\x0432\x0430\x043D_" + std::to_wstring(GetCurrentProcessId());
    std::string cli = CliPath();
    std::wstring command = L"\"" + std::wstring(cli.begin(), cli.end()) + L"\" export --gpo \"" + dir + L"\" 4";
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    EXPECT_EQ(0u, code);
    const DWORD attrs = GetFileAttributesW(dir.c_str());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, attrs);
    EXPECT_TRUE(attrs & FILE_ATTRIBUTE_DIRECTORY);
    ql::Win32GpoFiles files;
    qlcli::GpoRead gpo;
    std::string error;
    char utf8[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, dir.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    EXPECT_TRUE(qlcli::ReadGpoFolder(files, utf8, &gpo, &error)) << error;
    for (const wchar_t* f : {L"\\Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf", L"\\Machine\\Registry.pol",
                             L"\\User\\Registry.pol", L"\\gpt.ini", L"\\README.txt"}) {
        DeleteFileW((dir + f).c_str());
    }
    for (const wchar_t* d : {L"\\Machine\\Microsoft\\Windows NT\\SecEdit", L"\\Machine\\Microsoft\\Windows NT",
                             L"\\Machine\\Microsoft", L"\\Machine", L"\\User", L""}) {
        RemoveDirectoryW((dir + d).c_str());
    }
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(dir.c_str()));
}

// show-gpo over a real folder: what it does not write is found by the
// listing and named, and the exit code is 1; a continued INF line is
// refused with its line.
TEST(GpoWine, ShowGpoNamesWhatTheFolderHoldsBesides) {
    TempFolder dir;
    ASSERT_EQ(0u, RunCli(Args(dir.Get(), {1, 4, 10})).code);
    ASSERT_TRUE(CreateDirectoryA((dir.Get() + "\\Machine\\Scripts").c_str(), nullptr));
    WriteFileBytes(dir.Get() + "\\Machine\\Scripts\\scripts.ini", "[Startup]\r\n0CmdLine=x.cmd\r\n");
    const std::string ini = ReadFileBytes(dir.Get() + "\\gpt.ini");
    WriteFileBytes(dir.Get() + "\\gpt.ini", ini + "Version=7\r\n[Extra]\r\nKey=1\r\n");
    const RunResult r = RunCli({"show-gpo", dir.Get()});
    EXPECT_EQ(1u, r.code) << r.out << r.err;
    const std::string out = NoCr(r.out);
    for (const char* line : {"gpt.ini: version 65537 (machine 1, user 1)\n", "  folder Machine\\Scripts\n",
                             "  file Machine\\Scripts\\scripts.ini\n",
                             "Version=7 (a second Version: the system reads the first)\n", "[Extra]\n",
                             "Key=1 (in [Extra])\n"}) {
        EXPECT_NE(std::string::npos, out.find(line)) << line << "\n" << out;
    }
    EXPECT_NE(std::string::npos, r.err.find("holds more than quietlynx writes")) << r.err;

    const std::string head = "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n";
    WriteFileBytes(dir.Get() + "\\Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf",
                   std::string("\xFF\xFE", 2) +
                       qlcli::Utf16From1252(head + "[Service General Setting]\r\n\"wuauserv\",4,\\\r\n\"\"\r\n"));
    const RunResult refused = RunCli({"show-gpo", dir.Get()});
    EXPECT_EQ(2u, refused.code);
    EXPECT_NE(std::string::npos, refused.err.find("GptTmpl.inf: line 7: ")) << refused.err;
    EXPECT_EQ("", refused.out);
}

// --- the README example ---

std::string ReadSource(const std::string& rel) {
    std::string path = std::string("Z:") + QL_SOURCE_DIR + "/" + rel;
    return NoCr(ReadFileBytes(path));
}

// The indented block that runs export --gpo: commands after "C:\> ", each
// followed by the output it prints.
struct Example {
    std::vector<std::string> commands;
    std::vector<std::string> outputs;
};

Example ExampleIn(const std::string& readme) {
    Example ex;
    std::istringstream in(readme);
    std::string line;
    bool inBlock = false;
    while (std::getline(in, line)) {
        if (!inBlock && line.find("    C:\\> quietlynx-cli export --gpo ") == 0) inBlock = true;
        if (!inBlock) continue;
        if (!line.empty() && line.compare(0, 4, "    ") != 0) break;
        const std::string prompt = "    C:\\> ";
        if (line.compare(0, prompt.size(), prompt) == 0) {
            ex.commands.push_back(line.substr(prompt.size()));
            ex.outputs.emplace_back();
        } else if (!ex.outputs.empty()) {
            ex.outputs.back() += (line.empty() ? line : line.substr(4)) + "\n";
        }
    }
    for (std::string& o : ex.outputs) {
        while (o.size() >= 2 && o.compare(o.size() - 2, 2, "\n\n") == 0) o.pop_back();
    }
    return ex;
}

std::vector<std::string> Words(const std::string& command) {
    std::vector<std::string> w;
    std::istringstream in(command);
    std::string s;
    while (in >> s) w.push_back(s);
    return w;
}

// Redirected text arrives in the console's output code page, which for the
// child's new console is the OEM code page; the README is UTF-8.
std::string Utf8FromConsoleCodePage(const std::string& bytes) {
    if (bytes.empty()) return std::string();
    const int n = MultiByteToWideChar(GetOEMCP(), 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(GetOEMCP(), 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0], n);
    const int m = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(m > 0 ? m : 0), '\0');
    if (m > 0) WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, &out[0], m, nullptr, nullptr);
    return out;
}

TEST(GpoWine, TheReadmeExampleWorksAsPrinted) {
    for (const char* readme : {"cli/README.md", "README.md"}) {
        const Example ex = ExampleIn(ReadSource(readme));
        ASSERT_EQ(2u, ex.commands.size()) << readme;
        PrefixGuard guard;
        // The computer of the example: error reporting on, Automatic
        // Updates running, Messenger starting with Windows.
        PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", 1);
        SetService("wuauserv", ServiceSnap{SERVICE_AUTO_START, true});
        PutText(HKEY_CURRENT_USER, ql::catalog::kRunKey, "MSMSGS", "C:\\msmsgs.exe /background");
        const std::vector<std::string> first = Words(ex.commands[0]);
        ASSERT_GE(first.size(), 4u);
        const std::string folder = first[3];
        TempFolder::Remove(folder);
        for (std::size_t i = 0; i < ex.commands.size(); ++i) {
            std::vector<std::string> words = Words(ex.commands[i]);
            ASSERT_EQ("quietlynx-cli", words[0]);
            words.erase(words.begin());
            const RunResult r = RunCli(words);
            EXPECT_EQ(0u, r.code) << ex.commands[i] << "\n" << r.err;
            EXPECT_EQ(ex.outputs[i], Utf8FromConsoleCodePage(NoCr(r.out))) << readme << ": " << ex.commands[i];
        }
        TempFolder::Remove(folder);
    }
}

}  // namespace
