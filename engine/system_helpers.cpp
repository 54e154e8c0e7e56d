// Messenger removal, support-account deletion and the edition, release,
// account and Office XP probes.
#include <cstring>
#include <string>

#include "engine/catalog.h"
#include "engine/system_programs.h"
#include "engine/text_value.h"
#include "engine/tweak_engine.h"
#include "platform/platform.h"

using namespace ql;

namespace {

constexpr std::uint32_t kStartRecordSize = 60;  // sizeof(SHELLEXECUTEINFOA) on 32-bit Windows
constexpr std::uint32_t kMessengerRemovalWait = 10000;
constexpr std::uint32_t kSystemRootBufferSize = 128;
constexpr std::uint32_t kLookupBufferSize = 1024;
constexpr std::uint32_t kSystemFolderBufferSize = 260;  // MAX_PATH
constexpr std::uint32_t kFirstWindows11Build = 22000;

StartRecord HiddenStart(const char* file, const char* parameters, const char* directory) {
    StartRecord r;
    r.cbSize = kStartRecordSize;
    r.fMask = kSeeMaskNoCloseProcess;
    r.lpFile = file;
    r.lpParameters = parameters;
    r.lpDirectory = directory;
    r.nShow = kSwHide;
    return r;
}

// The Windows folder from "SystemRoot". Only a text that was read whole and
// ends within the buffer counts; anything else is not a path to start from.
bool ReadWindowsFolder(char (&folder)[kSystemRootBufferSize]) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    std::memset(folder, 0, sizeof folder);
    const RegKey machine = RootOf(kLocalMachine, catalog::kWindowsNtView, reg.TwoViews());
    if (key.Open(machine, catalog::kWindowsNtKey, kKeyRead) != kErrorSuccess) {
        return false;
    }
    std::uint32_t size = kSystemRootBufferSize;
    std::uint32_t type = 0;
    if (reg.QueryValue(key.Get(), catalog::kSystemRootValue, &type, folder, &size) !=
        kErrorSuccess) {
        std::memset(folder, 0, sizeof folder);
        return false;
    }
    if ((type != kRegSz && type != kRegExpandSz) ||
        !HoldsWholeText(folder, size, kSystemRootBufferSize)) {
        std::memset(folder, 0, sizeof folder);
        return false;
    }
    return true;
}

}  // namespace

bool ql::SystemProgramPath(const char* name, std::string* path) {
    char folder[kSystemFolderBufferSize] = {};
    if (!System().SystemFolder(folder, sizeof folder) || folder[0] == '\0') return false;
    *path = folder;
    if (path->back() != '\\') *path += '\\';
    *path += name;
    return true;
}

bool ql::DescribeProgram(SystemProgram program, ProgramCall* out) {
    *out = ProgramCall();
    if (program == SystemProgram::AccountDeletion) {
        if (!SystemProgramPath(kNetProgram, &out->file)) return false;
        out->parameters = std::string(" user ") + catalog::kSupportAccount + " /delete";
        return true;
    }
    // The removal runs on in the background; it is given its time whether
    // it started or not.
    out->waitMs = kMessengerRemovalWait;
    char folder[kSystemRootBufferSize];
    if (!ReadWindowsFolder(folder) || !SystemProgramPath(kRunDll32Program, &out->file)) return false;
    out->parameters = std::string("advpack.dll,LaunchINFSection ") + folder + "\\INF\\msmsgs.inf,BLC.Remove";
    out->hasDirectory = true;
    out->directory = folder;
    return true;
}

bool ql::StartSystemProgram(SystemProgram program, ProgramCall* call, bool* started) {
    *started = false;
    const bool named = DescribeProgram(program, call);
    if (named) {
        *started = System().StartProgram(HiddenStart(call->file.c_str(), call->parameters.c_str(),
                                                     call->hasDirectory ? call->directory.c_str() : nullptr));
    }
    if (call->waitMs) System().Sleep(call->waitMs);
    return named;
}

void CTweakEngine::UninstallMessenger() {
    ProgramCall call;
    bool started = false;
    StartSystemProgram(SystemProgram::MessengerRemoval, &call, &started);
}

void CTweakEngine::DeleteSupportAccount() {
    ProgramCall call;
    bool started = false;
    StartSystemProgram(SystemProgram::AccountDeletion, &call, &started);
}

bool CTweakEngine::SupportAccountExists() {
    unsigned char sid[kLookupBufferSize];
    char domain[kLookupBufferSize];
    std::uint32_t sidSize = kLookupBufferSize;
    std::uint32_t domainSize = kLookupBufferSize;
    return System().LookupAccount(nullptr, catalog::kSupportAccount, sid, &sidSize, domain,
                                      &domainSize);
}

int CTweakEngine::GetWindowsEdition() {
    OsVersion v;
    if (!System().QueryVersion(&v)) return 0;
    if (v.wSuiteMask == 0x0300) return 1;  // Home: personal and single-user terminal services
    if (v.wSuiteMask == 0x0100) return 2;  // Professional: single-user terminal services alone
    return -1;
}

int CTweakEngine::GetWindowsRelease() {
    OsVersion v;
    if (!System().QueryVersion(&v) || v.dwMajorVersion < 10) return 0;
    // Windows 11 still reports 10.0; its builds start at 22000.
    return v.dwBuildNumber >= kFirstWindows11Build ? 11 : 10;
}

bool CTweakEngine::MeetsWindowsNeed(TweakId id) {
    const CatalogEntry* e = FindCatalogEntry(id);
    const int needed = e ? WindowsReleaseNeeded(e->needs) : 0;
    return needed == 0 || GetWindowsRelease() >= needed;
}

bool CTweakEngine::IsOfficeXpInstalled() {
    const RegKey machine = RootOf(kLocalMachine, catalog::kOfficeInstallView, Registry().TwoViews());
    return CompareRegistryValue(machine, catalog::kOfficeInstallKey,
                                catalog::kOfficeInstallValue, kRegSz, 0, "") == RegStatus::Differs;
}
