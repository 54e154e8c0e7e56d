#include "platform/win32/win32_held_path.h"

#include <windows.h>

#include "platform/file_io.h"
#include "platform/win32/registry_view.h"

namespace ql {

namespace {

// Where the folders below the root start: after "C:\", "\\server\share\",
// "\\?\C:\" or "\\?\UNC\server\share\" (a share's own folders are the
// server's to resolve); 0 for anything else, a device among them.
std::size_t RootLength(const std::wstring& p) {
    const auto drive = [&p](std::size_t at) -> std::size_t {
        return p.size() >= at + 3 && p[at + 1] == L':' && p[at + 2] == L'\\' ? at + 3 : 0;
    };
    const auto share = [&p](std::size_t at) -> std::size_t {
        const std::size_t server = p.find(L'\\', at);
        if (server == std::wstring::npos || server == at) return 0;
        const std::size_t end = p.find(L'\\', server + 1);
        return end == std::wstring::npos || end == server + 1 ? 0 : end + 1;
    };
    if (p.compare(0, 8, L"\\\\?\\UNC\\") == 0) return share(8);
    if (p.compare(0, 4, L"\\\\?\\") == 0) return drive(4);
    if (p.compare(0, 4, L"\\\\.\\") == 0) return 0;
    if (p.compare(0, 2, L"\\\\") == 0) return share(2);
    return drive(0);
}

}  // namespace

// The path as the system resolves it against the current folder.
std::wstring FullPath(const std::string& utf8) {
    const std::wstring wide = WideFromUtf8(utf8);
    if (wide.empty()) return std::wstring();
    std::vector<wchar_t> full(MAX_PATH + 1);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < full.size()) return std::wstring(full.data(), n);
        full.resize(n + 1);
    }
}

HeldPath::~HeldPath() {
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) ::CloseHandle(static_cast<HANDLE>(*it));
}

std::vector<void*> HeldPath::Release() {
    std::vector<void*> held;
    held.swap(m_held);
    return held;
}

bool HeldPath::StillNoLinks() const {
    for (void* h : m_held) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(static_cast<HANDLE>(h), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            return false;
        }
    }
    return true;
}

bool HeldPath::Hold(const std::wstring& full, std::string* why) {
    const std::size_t root = RootLength(full);
    if (root == 0 || root >= full.size()) {
        *why = "it is not a file on a drive or a share";
        return false;
    }
    for (std::size_t at = full.find(L'\\', root); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
        const std::wstring folder = full.substr(0, at);
        const HANDLE h = ::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        m_held.push_back(h);
        BY_HANDLE_FILE_INFORMATION info;
        if (!::GetFileInformationByHandle(h, &info)) return false;
        const DWORD byName = ::GetFileAttributesW(folder.c_str());
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT))) {
            *why = LinkOnPathRefusal(Utf8FromWide(folder));
            return false;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
    return true;
}

}  // namespace ql
