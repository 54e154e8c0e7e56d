#include "platform/memory/memory_system.h"

#include <cstring>

namespace ql {

bool MemorySystem::StartProgram(const StartRecord& r) {
    Start s{r.cbSize,
            r.fMask,
            r.hwnd,
            r.lpVerb != nullptr,
            r.lpVerb ? r.lpVerb : "",
            r.lpFile ? r.lpFile : "",
            r.lpParameters ? r.lpParameters : "",
            r.lpDirectory ? r.lpDirectory : "",
            r.lpDirectory != nullptr,
            r.nShow};
    starts.push_back(s);
    events.push_back("start " + s.file);
    if (onStart) onStart(s);
    return startSucceeds;
}

void MemorySystem::Sleep(std::uint32_t milliseconds) {
    sleeps.push_back(milliseconds);
    events.push_back("sleep " + std::to_string(milliseconds));
}

bool MemorySystem::QueryVersion(OsVersion* out) {
    if (versionQueryFails) return false;
    *out = OsVersion{};
    out->dwMajorVersion = majorVersion;
    out->dwMinorVersion = minorVersion;
    out->dwBuildNumber = buildNumber;
    out->wSuiteMask = suiteMask;
    out->wProductType = 1;
    return true;
}

bool MemorySystem::LookupAccount(const char*, const char* accountName, void* sid,
                                     std::uint32_t* sidSize, char* domain,
                                     std::uint32_t* domainSize) {
    const std::string name = accountName ? accountName : "";
    lookups.push_back(name);
    if (!accounts.count(name)) return false;
    static const unsigned char kSid[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xE9, 3, 0, 0};
    if (*sidSize < sizeof kSid || *domainSize < 6) return false;
    std::memcpy(sid, kSid, sizeof kSid);
    *sidSize = sizeof kSid;
    std::memcpy(domain, "QLPC", 5);
    *domainSize = 4;
    return true;
}

std::intptr_t MemorySystem::ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                                         const char* parameters, const char* directory, int show) {
    shellCalls.push_back(ShellCall{owner, verb ? verb : "", file ? file : "", parameters != nullptr,
                                   directory != nullptr, show});
    events.push_back(std::string("shell ") + (file ? file : ""));
    return shellResult;
}

void MemorySystem::MessageBeep(std::uint32_t type) {
    beeps.push_back(type);
    events.push_back("beep " + std::to_string(type));
}

bool MemorySystem::OnlyAdministratorsCanChange(const char* path) {
    return path && openToOthers.count(path) == 0;
}

bool MemorySystem::SystemFolder(char* buffer, std::uint32_t size) {
    if (systemFolder.empty() || systemFolder.size() >= size) return false;
    std::memcpy(buffer, systemFolder.c_str(), systemFolder.size() + 1);
    return true;
}

int MemoryPrompts::Show(std::uintptr_t owner, const char* text, const char* caption,
                              std::uint32_t type) {
    Shown s{owner, text ? text : "", caption ? caption : "", type};
    shown.push_back(s);
    if (onShow) onShow(s);
    if (!answers.empty()) {
        int a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (type & 0xF) {
        case kMbOkCancel: return kIdCancel;
        case kMbYesNo: return kIdNo;
        default: return kIdOk;
    }
}

}  // namespace ql
