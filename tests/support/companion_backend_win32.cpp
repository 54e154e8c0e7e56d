// The Windows side: the companion's backends in folders of their own below
// the prefix's temporary folder, and the machine's backup key.
#include <windows.h>
#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/admin_only.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/win32_backup_key.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_gpo_files.h"
#include "platform/win32/win32_probe.h"
#include "platform/win32/win32_records_folder.h"
#include "tests/support/companion_backend.h"
#include "tests/support/service_fixture.h"
#include "tests/support/users_change.h"
#include "tests/support/wine_unix.h"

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

// Removes a folder with everything in it; a link is removed, never entered,
// and before what it may point to (a host link left pointing nowhere is not
// seen any more).
void RemoveTree(const std::wstring& dir) {
    const DWORD attrs = ::GetFileAttributesW(dir.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        std::vector<WIN32_FIND_DATAW> entries;
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((dir + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name != L"." && name != L"..") entries.push_back(found);
            } while (::FindNextFileW(find, &found));
            ::FindClose(find);
        }
        std::stable_partition(entries.begin(), entries.end(), [](const WIN32_FIND_DATAW& e) {
            return (e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        });
        for (const WIN32_FIND_DATAW& e : entries) {
            const std::wstring path = dir + L"\\" + e.cFileName;
            if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                ::DeleteFileW(path.c_str());
            }
        }
    }
    if (::RemoveDirectoryW(dir.c_str()) || attrs == INVALID_FILE_ATTRIBUTES) return;
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) RemoveHostLink(ql::Utf8FromWide(dir));
}

// A symbolic link made as Windows makes one, where it does (not on XP,
// and Wine 8 answers success and makes nothing): true once it is there as a
// reparse point.
bool WindowsLink(const std::string& path, const std::string& target, bool folder) {
    using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    const auto create = reinterpret_cast<CreateLink>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
    const std::wstring link = ql::WideFromUtf8(path);
    if (!create || !create(link.c_str(), ql::WideFromUtf8(target).c_str(), folder ? 1 : 0)) return false;
    // Some systems answer success and make nothing, or a plain folder.
    const DWORD attrs = ::GetFileAttributesW(link.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    if (attrs != INVALID_FILE_ATTRIBUTES) ::RemoveDirectoryW(link.c_str());
    return false;
}

// Under Wine a host link serves where Windows makes none: Wine shows one to a
// folder as a reparse point.
bool FolderLink(const std::string& path, const std::string& target) {
    if (WindowsLink(path, target, true)) return true;
    const DWORD attrs = MakeHostLink(path, target) ? ::GetFileAttributesW(ql::WideFromUtf8(path).c_str())
                                                   : INVALID_FILE_ATTRIBUTES;
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    RemoveHostLink(path);
    return false;
}

struct Win32FilesSubject : FilesSubject {
    Win32FilesSubject() : dir(NewTempFolder("ql_files_")), other(NewTempFolder("ql_other_")) {}
    ~Win32FilesSubject() override {
        RemoveTree(ql::WideFromUtf8(dir));
        RemoveTree(ql::WideFromUtf8(other));
    }
    ql::IFiles& Files() override { return files; }
    std::string In(const std::string& name) override { return dir + "\\" + name; }
    std::string Elsewhere(const std::string& name) override { return other + "\\" + name; }
    bool LinkFolder(const std::string& path, const std::string& target) override { return FolderLink(path, target); }
    bool LinkFile(const std::string& path, const std::string& target) override {
        return WindowsLink(path, target, false);
    }
    bool SecondName(const std::string& path, const std::string& target) override {
        return ::CreateHardLinkW(ql::WideFromUtf8(path).c_str(), ql::WideFromUtf8(target).c_str(), nullptr) != 0;
    }
    // Giving a file away takes a privilege Windows gives no test; a host
    // user's file shows under Wine as another owner's.
    bool GiveAway(const std::string& path) override { return GiveToAnotherHostUser(path); }
    ql::Win32Files files;
    std::string dir, other;
};

struct Win32GpoSubject : GpoSubject {
    Win32GpoSubject() : dir(NewTempFolder("ql_gpo_")) {}
    ~Win32GpoSubject() override {
        files.ReleaseFolders();
        RemoveTree(ql::WideFromUtf8(dir));
    }
    ql::IGpoFiles& Files() override { return files; }
    std::string Dir() override { return dir; }
    bool MakeLink(const std::string& path, const std::string& target) override { return FolderLink(path, target); }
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

struct Win32RecordsSubject : RecordsSubject {
    Win32RecordsSubject()
        : base(NewTempFolder("ql_records_")), other(NewTempFolder("ql_elsewhere_")), records(ql::WideFromUtf8(base)) {}
    ~Win32RecordsSubject() override {
        RemoveTree(ql::WideFromUtf8(Folder()));
        RemoveTree(ql::WideFromUtf8(base));
        RemoveTree(ql::WideFromUtf8(other));
    }
    std::string Folder() const { return base + "\\Quietlynx"; }
    ql::IRecordsFolder& Records() override { return records; }
    bool Write(const std::string& name, const std::string& bytes) override {
        return files.CreateNew(Folder() + "\\" + name, bytes) == ql::FileResult::Ok;
    }
    bool OpenToUsers(const std::string& name) override {
        return LetUsersChange(ql::WideFromUtf8(name.empty() ? Folder() : Folder() + "\\" + name));
    }
    bool ReplaceByLink() override {
        RemoveTree(ql::WideFromUtf8(Folder()));
        return FolderLink(Folder(), other);
    }
    // Wine keeps none of a file's own: it shows the host's mode bits.
    bool HasPermissions() override { return !RunningUnderWine(); }
    bool MadeForAdministratorsOnly() override {
        const std::wstring folder = ql::WideFromUtf8(Folder());
        PSECURITY_DESCRIPTOR sd = nullptr;
        PACL dacl = nullptr;
        if (::GetNamedSecurityInfoW(const_cast<wchar_t*>(folder.c_str()), SE_FILE_OBJECT,
                                    OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                                    nullptr, &sd) != ERROR_SUCCESS) {
            return false;
        }
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        bool ok = ::GetSecurityDescriptorControl(sd, &control, &revision) && (control & SE_DACL_PROTECTED) &&
                  ql::OnlyAdministratorsHold(sd, ql::kChangeFileRights | FILE_GENERIC_READ) && dacl &&
                  dacl->AceCount == 2;
        for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            ok = ::GetAce(dacl, i, &ace) &&
                 (static_cast<ACE_HEADER*>(ace)->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) ==
                     (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) &&
                 (static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
        }
        ::LocalFree(sd);
        return ok;
    }
    std::string base, other;
    ql::Win32RecordsFolder records;
    ql::Win32Files files;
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

std::unique_ptr<RecordsSubject> NewRecordsSubject() { return std::unique_ptr<RecordsSubject>(new Win32RecordsSubject); }

}  // namespace qltest
