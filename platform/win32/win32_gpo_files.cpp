#include "platform/win32/win32_gpo_files.h"

#include <windows.h>

#include <vector>

#include "platform/win32/win32_held_path.h"

namespace ql {

namespace {

// No policy file of ours comes near this; a larger file is not read.
constexpr DWORD kMaxRead = 8u << 20;

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                        nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string Narrow(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                        nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &s[0], n, nullptr, nullptr);
    return s;
}

class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle() {
        if (Valid()) ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE Get() const { return m_h; }
    bool Close() {
        const bool ok = ::CloseHandle(m_h) != 0;
        m_h = INVALID_HANDLE_VALUE;
        return ok;
    }

private:
    HANDLE m_h;
};

bool WriteAll(HANDLE h, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

DirState Win32GpoFiles::Inspect(const std::string& dir) {
    const std::wstring w = Wide(dir);
    if (w.empty()) return DirState::NotAFolder;
    const DWORD attrs = ::GetFileAttributesW(w.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) {
        const DWORD e = ::GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? DirState::Missing : DirState::NotAFolder;
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return DirState::Link;
    if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) return DirState::NotAFolder;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((w + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return DirState::Empty;
    DirState state = DirState::Empty;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") state = DirState::NotEmpty;
    } while (state == DirState::Empty && ::FindNextFileW(find, &found));
    ::FindClose(find);
    return state;
}

Win32GpoFiles::~Win32GpoFiles() { ReleaseFolders(); }

bool Win32GpoFiles::HoldFolder(const std::string& dir, bool* created) {
    *created = false;
    const std::wstring w = Wide(dir);
    if (w.empty()) return false;
    // The folders above it first: none a link, and held with it, so that
    // the folder is made and written where its name says.
    HeldPath above;
    std::string why;
    if (!above.Hold(FullPath(dir), &why)) return false;
    if (::CreateDirectoryW(w.c_str(), nullptr)) {
        *created = true;
    } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;
    }
    // The folder itself, not what a link there points to; reading and
    // writing inside it may be shared, deleting or renaming it may not.
    HANDLE h = ::CreateFileW(w.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    // Asked by name too, now that it is held: Wine shows a host link to a
    // folder as a reparse point there only.
    const DWORD byName = ::GetFileAttributesW(w.c_str());
    if (!::GetFileInformationByHandle(h, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || byName == INVALID_FILE_ATTRIBUTES ||
        (byName & FILE_ATTRIBUTE_REPARSE_POINT)) {
        ::CloseHandle(h);
        return false;
    }
    for (void* folder : above.Release()) m_held.push_back(folder);
    m_held.push_back(h);
    return true;
}

void Win32GpoFiles::ReleaseFolders() {
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) ::CloseHandle(static_cast<HANDLE>(*it));
    m_held.clear();
}

bool Win32GpoFiles::RemoveFile(const std::string& path) {
    const std::wstring w = Wide(path);
    return !w.empty() && ::DeleteFileW(w.c_str()) != 0;
}

bool Win32GpoFiles::RemoveFolder(const std::string& dir) {
    const std::wstring w = Wide(dir);
    return !w.empty() && ::RemoveDirectoryW(w.c_str()) != 0;
}

bool Win32GpoFiles::List(const std::string& dir, std::vector<GpoEntry>* out) {
    out->clear();
    std::vector<std::string> pending = {std::string()};
    while (!pending.empty()) {
        const std::string rel = pending.back();
        pending.pop_back();
        const std::wstring base = Wide(rel.empty() ? dir : dir + "\\" + rel);
        if (base.empty()) return false;
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((base + L"\\*").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) {
            if (::GetLastError() == ERROR_FILE_NOT_FOUND) continue;
            return false;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            GpoEntry e;
            const std::string utf8 = Narrow(name);
            e.path = rel.empty() ? utf8 : rel + "\\" + utf8;
            e.folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            e.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            // A link to a folder is listed as what it is, never entered.
            if (e.folder && !e.link) pending.push_back(e.path);
            out->push_back(e);
        } while (::FindNextFileW(find, &found));
        const DWORD end = ::GetLastError();
        ::FindClose(find);
        if (end != ERROR_NO_MORE_FILES) return false;
    }
    return true;
}

bool Win32GpoFiles::WriteFile(const std::string& path, const std::string& bytes) {
    if (beforeWrite && !beforeWrite(path)) return false;
    const std::wstring target = Wide(path);
    if (target.empty()) return false;
    // A new file of our own, made in one step that fails if the name is
    // taken; then moved over the old name, which replaces a link there
    // instead of following it.
    const std::wstring temp = target + L".new" + std::to_wstring(::GetCurrentProcessId());
    Handle h(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return false;
    const bool written = WriteAll(h.Get(), bytes) && ::FlushFileBuffers(h.Get()) != 0;
    if (!h.Close() || !written ||
        !::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool Win32GpoFiles::ReadFile(const std::string& path, std::string* bytes, bool* missing) {
    *missing = false;
    const std::wstring w = Wide(path);
    if (w.empty()) return false;
    Handle h(::CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr));
    if (!h.Valid()) {
        const DWORD e = ::GetLastError();
        *missing = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
        return false;
    }
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h.Get(), &size) || size.QuadPart > kMaxRead) return false;
    std::string out(static_cast<std::size_t>(size.QuadPart), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        if (!::ReadFile(h.Get(), &out[done], static_cast<DWORD>(out.size() - done), &got, nullptr) || got == 0) {
            return false;
        }
        done += got;
    }
    *bytes = std::move(out);
    return true;
}

}  // namespace ql
