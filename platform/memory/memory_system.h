// In-memory stand-ins for the system and prompt seams: they record every
// program start, wait, shell call and message box, and answer as a test says.
#pragma once
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/prompts.h"
#include "platform/system.h"

namespace ql {

class MemorySystem : public ISystem {
public:
    struct Start {
        std::uint32_t cbSize, fMask;
        std::uintptr_t hwnd;
        bool hasVerb;
        std::string verb, file, parameters, directory;
        bool hasDirectory;
        int show;
    };
    struct ShellCall {
        std::uintptr_t owner;
        std::string verb, file;
        bool hasParameters, hasDirectory;
        int show;
    };

    bool StartProgram(const StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool QueryVersion(OsVersion* out) override;
    bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                           std::uint32_t* sidSize, char* domain,
                           std::uint32_t* domainSize) override;
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                               const char* parameters, const char* directory, int show) override;
    void MessageBeep(std::uint32_t type) override;
    bool SystemFolder(char* buffer, std::uint32_t size) override;
    bool OnlyAdministratorsCanChange(const char* path) override;

    // What the system looks like.
    std::string systemFolder = "C:\\WINDOWS\\system32";  // empty: the query fails
    bool versionQueryFails = false;
    std::uint16_t suiteMask = 0x0100;  // Windows XP Professional
    std::uint32_t majorVersion = 5;    // Windows XP: 5.1, build 2600
    std::uint32_t minorVersion = 1;
    std::uint32_t buildNumber = 2600;
    std::set<std::string> accounts;    // names LookupAccountName finds
    bool startSucceeds = true;
    std::intptr_t shellResult = 42;  // ShellExecute's answer (> 32 is success)
    // Files and folders others can change; everything else only
    // administrators can.
    std::set<std::string> openToOthers;
    // Runs after a recorded program start, so a test can play the program.
    std::function<void(const Start&)> onStart;

    // What happened.
    std::vector<Start> starts;
    std::vector<std::uint32_t> sleeps;
    std::vector<ShellCall> shellCalls;
    std::vector<std::uint32_t> beeps;
    std::vector<std::string> lookups;
    std::vector<std::string> events;  // "start FILE", "sleep N", "shell FILE", "beep N" in order
};

class MemoryPrompts : public IPrompts {
public:
    struct Shown {
        std::uintptr_t owner;
        std::string text, caption;
        std::uint32_t type;
    };
    int Show(std::uintptr_t owner, const char* text, const char* caption,
                   std::uint32_t type) override;

    std::deque<int> answers;  // next answers; when empty: OK, or Cancel/No for two-button boxes
    std::vector<Shown> shown;
    // Runs when a box is shown, before it is answered (to look at other state).
    std::function<void(const Shown&)> onShow;
};

}  // namespace ql
