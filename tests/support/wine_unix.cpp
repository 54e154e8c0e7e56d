#include "tests/support/wine_unix.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

#include "platform/win32/registry_view.h"

namespace qltest {

namespace {

// Starts the host's program with its arguments. Wine gives neither a
// dependable exit code nor the end of a host program: the callers wait for
// what it does.
bool RunHost(const std::string& program, const std::vector<std::string>& args) {
    // The arguments are host paths: only the program's own slashes turn.
    std::wstring line = L"\"Z:" + ql::WideFromUtf8(program) + L"\"";
    for (wchar_t& c : line) {
        if (c == L'/') c = L'\\';
    }
    for (const std::string& a : args) line += L" \"" + ql::WideFromUtf8(a) + L"\"";
    std::vector<wchar_t> buffer(line.begin(), line.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    if (!::CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          &pi)) {
        return false;
    }
    ::WaitForSingleObject(pi.hProcess, 30000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    return true;
}

}  // namespace

std::string HostPathOf(const std::string& windowsPath) {
    using ToUnix = char*(CDECL*)(LPCWSTR);
    const auto toUnix = reinterpret_cast<ToUnix>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (!toUnix) return std::string();
    char* unix = toUnix(ql::WideFromUtf8(windowsPath).c_str());
    if (!unix) return std::string();
    const std::string path = unix;
    ::HeapFree(::GetProcessHeap(), 0, unix);
    return path;
}

namespace {

// Wine names the owner of a file of another host user S-1-5-7.
bool OwnedByAnother(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(ql::WideFromUtf8(path).c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                                nullptr, nullptr, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID anonymous = nullptr;
    const bool given = ::AllocateAndInitializeSid(&nt, 1, SECURITY_ANONYMOUS_LOGON_RID, 0, 0, 0, 0, 0, 0, 0,
                                                  &anonymous) &&
                       owner && ::EqualSid(owner, anonymous);
    if (anonymous) ::FreeSid(anonymous);
    ::LocalFree(sd);
    return given;
}

// Asks until the host program's work shows, for at most five seconds.
template <class Done>
bool Eventually(Done done) {
    for (int i = 0; i < 100; ++i) {
        if (done()) return true;
        ::Sleep(50);
    }
    return false;
}

}  // namespace

bool MakeHostLink(const std::string& link, const std::string& target) {
    const std::string hostTarget = HostPathOf(target);
    // The link's folder is there; the link itself is not yet.
    const std::string::size_type cut = link.find_last_of('\\');
    if (hostTarget.empty() || cut == std::string::npos) return false;
    const std::string hostFolder = HostPathOf(link.substr(0, cut));
    if (hostFolder.empty()) return false;
    // -n: a link already there is no folder to put the new one in.
    const std::wstring wide = ql::WideFromUtf8(link);
    return RunHost("/bin/ln", {"-sn", hostTarget, hostFolder + "/" + link.substr(cut + 1)}) &&
           Eventually([&] { return ::GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES; });
}

bool RemoveHostLink(const std::string& link) {
    const std::wstring wide = ql::WideFromUtf8(link);
    if (::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
    const std::string host = HostPathOf(link);
    return !host.empty() && RunHost("/bin/rm", {"-f", host}) &&
           Eventually([&] { return ::GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

namespace {

// Wine's folder of drive letters, from the host path of C:\ (".../c:/").
std::string DriveFolder() {
    std::string c = HostPathOf("C:\\");
    while (!c.empty() && c.back() == '/') c.pop_back();
    const std::string::size_type cut = c.find_last_of('/');
    return cut == std::string::npos ? std::string() : c.substr(0, cut);
}

}  // namespace

std::string MapHostDrive(const std::string& hostFolder) {
    const std::string drives = DriveFolder();
    if (drives.empty()) return std::string();
    for (char letter = 'q'; letter <= 'y'; ++letter) {
        const std::string drive = std::string(1, static_cast<char>(letter - 'a' + 'A')) + ":";
        if (::GetFileAttributesA((drive + "\\").c_str()) != INVALID_FILE_ATTRIBUTES) continue;
        RunHost("/bin/ln", {"-sn", hostFolder, drives + "/" + std::string(1, letter) + ":"});
        if (Eventually([&] { return ::GetFileAttributesA((drive + "\\").c_str()) != INVALID_FILE_ATTRIBUTES; })) {
            return drive;
        }
        return std::string();
    }
    return std::string();
}

void UnmapHostDrive(const std::string& drive) {
    const std::string drives = DriveFolder();
    if (drive.size() != 2 || drives.empty()) return;
    const char letter = static_cast<char>(drive[0] - 'A' + 'a');
    RunHost("/bin/rm", {"-f", drives + "/" + std::string(1, letter) + ":"});
    Eventually([&] { return ::GetFileAttributesA((drive + "\\").c_str()) == INVALID_FILE_ATTRIBUTES; });
}

bool GiveToAnotherHostUser(const std::string& path) {
    const std::string host = HostPathOf(path);
    return !host.empty() && RunHost("/bin/chown", {"4321", host}) && Eventually([&] { return OwnedByAnother(path); });
}

}  // namespace qltest

