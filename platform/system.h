// The system seam: starting programs, waiting, and the version, account and
// shell facilities the engine and the dialogs use.
#pragma once
#include <cstdint>

namespace ql {

constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x40;
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;

// A hidden start of a system program, in the fields of SHELLEXECUTEINFOA
// (every other field of that record zero): what tests see of each start.
// The Windows backend carries it out with CreateProcessW, lpFile the
// program's full path, never through the shell, which would pick the
// program by the classes key the user can write.
struct StartRecord {
    std::uint32_t cbSize = 0;
    std::uint32_t fMask = 0;
    std::uintptr_t hwnd = 0;
    const char* lpVerb = nullptr;
    const char* lpFile = nullptr;
    const char* lpParameters = nullptr;
    const char* lpDirectory = nullptr;
    int nShow = 0;
};

// The fields of OSVERSIONINFOEXA the program looks at.
struct OsVersion {
    std::uint32_t dwMajorVersion = 0;
    std::uint32_t dwMinorVersion = 0;
    std::uint32_t dwBuildNumber = 0;
    std::uint16_t wSuiteMask = 0;
    std::uint8_t wProductType = 0;
};

class ISystem {
public:
    virtual ~ISystem() = default;
    // Starts lpFile (a full path) with lpParameters in lpDirectory, its window
    // in nShow; the process handles are closed at once by the backend.
    // Returns the start's success.
    virtual bool StartProgram(const StartRecord& record) = 0;
    // Sleep(ms)
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // GetVersionExA on an OSVERSIONINFOEXA of 156 bytes.
    virtual bool QueryVersion(OsVersion* out) = 0;
    // LookupAccountNameA(system, name, sid, sidSize, domain, domainSize, use)
    virtual bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                                   std::uint32_t* sidSize, char* domain,
                                   std::uint32_t* domainSize) = 0;
    // Opens file (a document or a web or mail address) for the user, as
    // ShellExecuteA(owner, verb, file, parameters, directory, show) would but
    // never through this process's view of the classes key
    // (platform/win32/shell_open.h); the result is ShellExecuteA's kind of
    // value (> 32 means success).
    virtual std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                                       const char* parameters, const char* directory,
                                       int show) = 0;
    // MessageBeep(type)
    virtual void MessageBeep(std::uint32_t type) = 0;
    // GetSystemDirectoryA into buffer: true only when the whole path fits.
    // System programs are started by their full path in this folder, never by
    // a bare name that Windows would look up in the program's own folder and
    // the current directory first.
    virtual bool SystemFolder(char* buffer, std::uint32_t size) = 0;
    // Whether only administrators (and SYSTEM) can change the file or
    // folder at path: its owner is one of them and no one else may write,
    // add, delete or re-permission it. A file anyone else could have put
    // there is not opened with our rights. Without an answer: no.
    virtual bool OnlyAdministratorsCanChange(const char* path) {
        (void)path;
        return false;
    }
};

}  // namespace ql
