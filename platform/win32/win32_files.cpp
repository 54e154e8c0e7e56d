#include "platform/win32/win32_files.h"

#include <windows.h>

#include <vector>

#include "platform/win32/registry_view.h"
#include "platform/win32/win32_file_owner.h"

namespace ql {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h(h) {}
    ~Handle() { Close(); }
    Handle(Handle&& o) noexcept : h(o.h) { o.h = INVALID_HANDLE_VALUE; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    HANDLE Release() {
        const HANDLE r = h;
        h = INVALID_HANDLE_VALUE;
        return r;
    }
    void Close() {
        if (Valid()) ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
    }
    HANDLE h;
};

// The path as the system resolves it against the current folder.
std::wstring FullPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) return std::wstring();
    std::vector<wchar_t> full(MAX_PATH + 1);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return std::wstring();
        if (n < full.size()) return std::wstring(full.data(), n);
        full.resize(n + 1);
    }
}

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

// Every folder between the root and the file, each opened without
// following a reparse point and without delete sharing, so that none can be
// renamed, removed or replaced by a link while the file is opened.
class HeldPath {
public:
    ~HeldPath() {
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) ::CloseHandle(*it);
    }
    // False when a folder cannot be opened (or the path names no file on a
    // drive or share), with *why set when one is a link.
    bool Hold(const std::wstring& full, std::string* why) {
        const std::size_t root = RootLength(full);
        if (root == 0 || root >= full.size()) {
            *why = "it is not a file on a drive or a share";
            return false;
        }
        for (std::size_t at = full.find(L'\\', root); at != std::wstring::npos; at = full.find(L'\\', at + 1)) {
            const std::wstring folder = full.substr(0, at);
            Handle h(::CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
            if (!h.Valid()) return false;
            BY_HANDLE_FILE_INFORMATION info;
            if (!::GetFileInformationByHandle(h.h, &info)) return false;
            // Asked by name too, now that the name is held: Wine shows a
            // host link to a folder as a reparse point there only.
            const DWORD byName = ::GetFileAttributesW(folder.c_str());
            if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
                (byName != INVALID_FILE_ATTRIBUTES && (byName & FILE_ATTRIBUTE_REPARSE_POINT))) {
                *why = LinkOnPathRefusal(Utf8FromWide(folder));
                return false;
            }
            if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
            m_held.push_back(h.Release());
        }
        return true;
    }

private:
    std::vector<HANDLE> m_held;
};

ExistingFile FactsOf(HANDLE h) {
    ExistingFile facts;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info)) {
        facts.owner = FileOwner::Unknown;
        return facts;
    }
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.names = info.nNumberOfLinks;
    facts.owner = OwnerOf(h, &facts.ownerName);
    return facts;
}

class Win32Append : public IAppendFile {
public:
    explicit Win32Append(HANDLE h) : m_f(h) {}
    bool Append(const std::string& bytes) override {
        DWORD written = 0;
        return WriteFile(m_f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size() && FlushFileBuffers(m_f.h);
    }

private:
    Handle m_f;
};

}  // namespace

FileResult Win32Files::ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) {
    Handle f(CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f.Valid()) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? FileResult::Missing : FileResult::Failed;
    }
    DWORD high = 0;
    const DWORD low = GetFileSize(f.h, &high);
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return FileResult::Failed;
    if (high != 0 || low > maxBytes) return FileResult::TooLarge;
    std::string bytes(low, '\0');
    DWORD got = 0;
    if (low && (!ReadFile(f.h, &bytes[0], low, &got, nullptr) || got != low)) return FileResult::Failed;
    *out = std::move(bytes);
    return FileResult::Ok;
}

FileResult Win32Files::CreateNew(const std::string& path, const std::string& bytes, std::string* why) {
    const std::wstring full = FullPath(path);
    HeldPath held;
    if (!held.Hold(full, why)) return why->empty() ? FileResult::Failed : FileResult::Refused;
    Handle f(CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!f.Valid()) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? FileResult::Exists : FileResult::Failed;
    }
    DWORD written = 0;
    const bool whole = bytes.empty() || (WriteFile(f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                   nullptr) &&
                                         written == bytes.size());
    if (whole && FlushFileBuffers(f.h)) return FileResult::Ok;
    // What could not be written whole (a full disk) must not stay behind and
    // block the name with an empty or partial file; the folders are still
    // held, so the name is still this file's.
    f.Close();
    DeleteFileW(full.c_str());
    return FileResult::Failed;
}

FileResult Win32Files::Remove(const std::string& path) {
    return DeleteFileW(WideFromUtf8(path).c_str()) ? FileResult::Ok : FileResult::Failed;
}

std::unique_ptr<IAppendFile> Win32Files::OpenAppend(const std::string& path, std::string* why) {
    const std::wstring full = FullPath(path);
    HeldPath held;
    if (!held.Hold(full, why)) return nullptr;
    // Others may read and append while it is open, as logs are shared. A
    // link in the file's own place is opened as itself, and refused below.
    Handle f(CreateFileW(full.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | READ_CONTROL | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!f.Valid()) {
        const DWORD attrs = GetFileAttributesW(full.c_str());
        if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) {
            ExistingFile facts;
            facts.link = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            facts.folder = true;
            *why = RefusalOf(facts);
        }
        return nullptr;
    }
    // A file that was there may have been put there by anyone.
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        *why = RefusalOf(FactsOf(f.h));
        if (!why->empty()) return nullptr;
    }
    return std::unique_ptr<IAppendFile>(new Win32Append(f.Release()));
}

}  // namespace ql
