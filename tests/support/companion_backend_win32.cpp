// The Windows side: the companion's backends in folders of their own below
// the prefix's temporary folder, and the machine's backup key.
#include <windows.h>

#include <string>

#include "platform/win32/admin_only.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/win32_backup_key.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_gpo_files.h"
#include "platform/win32/win32_probe.h"
#include "tests/support/companion_backend.h"

namespace qltest {

namespace {

// A new, empty folder below the temporary one, in UTF-8.
std::string NewTempFolder(const char* stem) {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, temp);
    static int count = 0;
    for (;;) {
        const std::wstring dir = std::wstring(temp, n) + ql::WideFromUtf8(stem) +
                                 std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(++count);
        if (::CreateDirectoryW(dir.c_str(), nullptr)) return ql::Utf8FromWide(dir);
        if (::GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
    }
}

// Removes a folder with everything in it; a link is removed, never entered.
void RemoveTree(const std::wstring& dir) {
    const DWORD attrs = ::GetFileAttributesW(dir.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = dir + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    ::DeleteFileW(path.c_str());
                }
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
    }
    ::RemoveDirectoryW(dir.c_str());
}

struct Win32FilesSubject : FilesSubject {
    Win32FilesSubject() : dir(NewTempFolder("ql_files_")) {}
    ~Win32FilesSubject() override { RemoveTree(ql::WideFromUtf8(dir)); }
    ql::IFiles& Files() override { return files; }
    std::string In(const std::string& name) override { return dir + "\\" + name; }
    ql::Win32Files files;
    std::string dir;
};

struct Win32GpoSubject : GpoSubject {
    Win32GpoSubject() : dir(NewTempFolder("ql_gpo_")) {}
    ~Win32GpoSubject() override {
        files.ReleaseFolders();
        RemoveTree(ql::WideFromUtf8(dir));
    }
    ql::IGpoFiles& Files() override { return files; }
    std::string Dir() override { return dir; }
    bool MakeLink(const std::string& path, const std::string& target) override {
        // Not on every system the program runs on: looked up, not imported.
        using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
        const auto create = reinterpret_cast<CreateLink>(
            reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
        const std::wstring link = ql::WideFromUtf8(path);
        if (!create || !create(link.c_str(), ql::WideFromUtf8(target).c_str(), 1 /* a folder */)) return false;
        // Some systems answer success and make nothing, or a plain folder.
        const DWORD attrs = ::GetFileAttributesW(link.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
        if (attrs != INVALID_FILE_ATTRIBUTES) ::RemoveDirectoryW(link.c_str());
        return false;
    }
    ql::Win32GpoFiles files;
    std::string dir;
};

struct Win32KeySubject : KeySubject {
    // Wine keeps a key's permissions only while its wineserver runs: a key
    // from an earlier run has Wine's default ones, so each subject starts
    // without one.
    Win32KeySubject() {
        ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath);
    }
    ql::IBackupKey& Key() override { return key; }
    bool HasPermissions() override { return true; }
    bool OnlyAdministratorsMayReadOrChange() override {
        HKEY h = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath, 0, READ_CONTROL, &h) != ERROR_SUCCESS) {
            return false;
        }
        DWORD size = 0;
        ::RegGetKeySecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, &size);
        std::string sd(size ? size : 1, '\0');
        const bool read = size && ::RegGetKeySecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                                      &sd[0], &size) == ERROR_SUCCESS;
        ::RegCloseKey(h);
        return read && ql::OnlyAdministratorsHold(&sd[0], KEY_QUERY_VALUE | KEY_SET_VALUE | GENERIC_READ |
                                                               GENERIC_WRITE | WRITE_DAC | WRITE_OWNER);
    }
    ql::Win32BackupKey key;
};

}  // namespace

std::vector<FilesBackend> FilesBackends() {
    return {{"win32", [] { return std::unique_ptr<FilesSubject>(new Win32FilesSubject); }}};
}

std::unique_ptr<GpoSubject> NewGpoSubject() { return std::unique_ptr<GpoSubject>(new Win32GpoSubject); }

ql::IProbe& ContractProbe() {
    static ql::Win32Probe probe;
    return probe;
}

std::unique_ptr<KeySubject> NewKeySubject() { return std::unique_ptr<KeySubject>(new Win32KeySubject); }

}  // namespace qltest
