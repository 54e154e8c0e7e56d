#include "platform/win32/win32_records_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <vector>

#include "platform/file_io.h"
#include "platform/win32/admin_only.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_file_owner.h"

namespace ql {

namespace {

const wchar_t kFolderName[] = L"Quietlynx";

struct Library {
    explicit Library(const char* name) : module(LoadSystemLibrary(name)) {}
    ~Library() {
        if (module) ::FreeLibrary(module);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    HMODULE module;
};

struct Handle {
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE h;
};

// The common application data folder as the shell names it; empty when it
// cannot say.
std::wstring CommonAppData() {
    const Library shell("shell32.dll");
    if (!shell.module) return std::wstring();
    using GetFolderPath = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPWSTR);
    const auto get = reinterpret_cast<GetFolderPath>(
        reinterpret_cast<void*>(::GetProcAddress(shell.module, "SHGetFolderPathW")));
    wchar_t path[MAX_PATH + 1] = {};
    if (!get || get(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0 /* the folder's current path */, path) != S_OK) {
        return std::wstring();
    }
    return path;
}

std::string CodeText(DWORD code) { return std::to_string(code); }

}  // namespace

std::string NotAdministratorsAlone(const std::wstring& path, bool folder) {
    const DWORD attrs = ::GetFileAttributesW(path.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return "missing";
    // Wine shows a host link to a folder as a reparse point only when asked
    // by name; the handle below is asked too.
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link";
    const Handle h(::CreateFileW(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (h.h == INVALID_HANDLE_VALUE) return "it cannot be opened (" + CodeText(::GetLastError()) + ")";
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(h.h, &info)) return "it cannot be read (" + CodeText(::GetLastError()) + ")";
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a link";
    const bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder != folder) return folder ? "it is no folder" : "it is a folder";
    if (!folder && info.nNumberOfLinks > 1) return "it has more than one name (a hard link)";
    std::string sid;
    switch (OwnerOf(h.h, &sid)) {
        case FileOwner::Trusted: break;
        case FileOwner::Other: return "it belongs to " + sid;
        case FileOwner::Unknown: return "its owner cannot be read";
    }
    DWORD size = 0;
    ::GetKernelObjectSecurity(h.h, DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    std::vector<BYTE> sd(size ? size : 1);
    if (!size || !::GetKernelObjectSecurity(h.h, DACL_SECURITY_INFORMATION, sd.data(), size, &size)) {
        return "its permissions cannot be read";
    }
    // The administrator running the companion may hold them too: Wine keeps
    // no permissions of a file and shows its owner's host user with full
    // control, and Windows gives the creator of a file rights of its own.
    if (!OnlyAdministratorsAllowed(sd.data(), kChangeFileRights, IsProcessUser)) {
        return "its permissions let others than SYSTEM and the Administrators change it";
    }
    return std::string();
}

RecordsResult Win32RecordsFolder::Open(std::string* path, std::string* why) { return Reach(true, path, why); }

RecordsResult Win32RecordsFolder::Find(std::string* path, std::string* why) { return Reach(false, path, why); }

RecordsResult Win32RecordsFolder::Reach(bool make, std::string* path, std::string* why) {
    const std::wstring base = m_base.empty() ? CommonAppData() : m_base;
    if (base.empty()) {
        *why = "the common application data folder is not known";
        return RecordsResult::Failed;
    }
    const std::wstring folder = base + L"\\" + kFolderName;
    *path = Utf8FromWide(folder);
    if (!make && ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        *why = "it is not there";
        return RecordsResult::Failed;
    }
    // SYSTEM and the Administrators with full control, passed on to every
    // file and folder made below.
    AdminsOnlyDescriptor security(FILE_ALL_ACCESS, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    if (!security.Ok()) {
        *why = "its permissions cannot be made (" + CodeText(::GetLastError()) + ")";
        return RecordsResult::Failed;
    }
    SECURITY_ATTRIBUTES sa = {sizeof sa, security.Descriptor(), FALSE};
    if (make && !::CreateDirectoryW(folder.c_str(), &sa) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        *why = "it cannot be made (" + CodeText(::GetLastError()) + ")";
        return RecordsResult::Failed;
    }
    // Made now or long ago, it is asked the same.
    const std::string refusal = NotAdministratorsAlone(folder, true);
    if (!refusal.empty()) {
        *why = refusal;
        return RecordsResult::Refused;
    }
    m_folder = folder;
    return RecordsResult::Ok;
}

std::string Win32RecordsFolder::FileRefusal(const std::string& name) {
    if (m_folder.empty()) return "the records folder is not open";
    const std::string refusal = NotAdministratorsAlone(m_folder + L"\\" + WideFromUtf8(name), false);
    return refusal == "missing" ? std::string() : refusal;
}

std::vector<std::string> Win32RecordsFolder::Names() {
    std::vector<std::string> names;
    if (m_folder.empty()) return names;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((m_folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(Utf8FromWide(found.cFileName));
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return names;
}

}  // namespace ql
