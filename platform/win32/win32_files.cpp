#include "platform/win32/win32_files.h"

#include <windows.h>

#include "platform/win32/registry_view.h"
#include "platform/win32/win32_file_owner.h"
#include "platform/win32/win32_held_path.h"

namespace ql {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h(h) {}
    ~Handle() { Close(); }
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

const char kBecameALink[] = "a folder on its path was made a link while it was opened";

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
    if (!held.StillNoLinks()) {
        f.Close();
        DeleteFileW(full.c_str());
        *why = kBecameALink;
        return FileResult::Refused;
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
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (existed) {
        *why = RefusalOf(FactsOf(f.h));
        if (!why->empty()) return nullptr;
    }
    if (!held.StillNoLinks()) {
        f.Close();
        if (!existed) DeleteFileW(full.c_str());
        *why = kBecameALink;
        return nullptr;
    }
    return std::unique_ptr<IAppendFile>(new Win32Append(f.Release()));
}

}  // namespace ql
