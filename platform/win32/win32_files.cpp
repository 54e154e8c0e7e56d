#include "platform/win32/win32_files.h"

#include <windows.h>

#include "platform/win32/registry_view.h"

namespace ql {

namespace {

struct Handle {
    HANDLE h;
    ~Handle() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};

}  // namespace

FileResult Win32Files::ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) {
    Handle f{CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) {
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

FileResult Win32Files::CreateNew(const std::string& path, const std::string& bytes) {
    Handle f{CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                         nullptr)};
    if (f.h == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS ? FileResult::Exists : FileResult::Failed;
    }
    DWORD written = 0;
    const bool whole = bytes.empty() || (WriteFile(f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                                   nullptr) &&
                                         written == bytes.size());
    if (whole && FlushFileBuffers(f.h)) return FileResult::Ok;
    // What could not be written whole (a full disk) must not stay behind and
    // block the name with an empty or partial file.
    CloseHandle(f.h);
    f.h = INVALID_HANDLE_VALUE;
    DeleteFileW(WideFromUtf8(path).c_str());
    return FileResult::Failed;
}

FileResult Win32Files::Remove(const std::string& path) {
    return DeleteFileW(WideFromUtf8(path).c_str()) ? FileResult::Ok : FileResult::Failed;
}

namespace {

class Win32Append : public IAppendFile {
public:
    explicit Win32Append(HANDLE h) : m_f{h} {}
    bool Append(const std::string& bytes) override {
        DWORD written = 0;
        return WriteFile(m_f.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
               written == bytes.size() && FlushFileBuffers(m_f.h);
    }

private:
    Handle m_f;
};

}  // namespace

std::unique_ptr<IAppendFile> Win32Files::OpenAppend(const std::string& path) {
    // Others may read and append while it is open, as logs are shared.
    const HANDLE h = CreateFileW(WideFromUtf8(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    return std::unique_ptr<IAppendFile>(new Win32Append(h));
}

}  // namespace ql
