// The system seam: starting programs, waiting, and the version, account and
// shell facilities the engine and the dialogs use.
#pragma once
#include <cstdint>

namespace ql {

constexpr std::uint32_t kSeeMaskNoCloseProcess = 0x40;
constexpr int kSwHide = 0;
constexpr int kSwShowNormal = 1;

// The fields of SHELLEXECUTEINFOA that the program sets; every other field of
// the real record is zero.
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
    // ShellExecuteExA with the record; the process handle it yields is closed
    // at once by the backend. Returns the call's success.
    virtual bool StartProgram(const StartRecord& record) = 0;
    // Sleep(ms)
    virtual void Sleep(std::uint32_t milliseconds) = 0;
    // GetVersionExA on an OSVERSIONINFOEXA of 156 bytes.
    virtual bool QueryVersion(OsVersion* out) = 0;
    // LookupAccountNameA(system, name, sid, sidSize, domain, domainSize, use)
    virtual bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                                   std::uint32_t* sidSize, char* domain,
                                   std::uint32_t* domainSize) = 0;
    // ShellExecuteA(owner, verb, file, parameters, directory, show); the
    // result is the platform's instance value (> 32 means success).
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
