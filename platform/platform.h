// Which backends the program talks to. The program installs the Win32 ones at
// start; tests install in-memory ones (or the Win32 ones under Wine) for the
// length of a test with ScopedPlatform.
#pragma once
#include <string>

#include "platform/owners.h"
#include "platform/prompts.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

namespace ql {

struct Platform {
    IRegistry* registry = nullptr;
    IServiceControl* services = nullptr;
    ISystem* system = nullptr;
    IPrompts* prompts = nullptr;
};

Platform& CurrentPlatform();
inline IRegistry& Registry() { return *CurrentPlatform().registry; }
inline IServiceControl& Services() { return *CurrentPlatform().services; }
inline ISystem& System() { return *CurrentPlatform().system; }
inline IPrompts& Prompts() { return *CurrentPlatform().prompts; }

// The application's title: the program file's name without its extension.
// It captions every message box.
const std::string& AppTitle();
void SetAppTitle(const std::string& title);

// Shows a message box captioned with the application's title.
int ShowMessage(const char* text, std::uint32_t type);

class ScopedPlatform {
public:
    explicit ScopedPlatform(const Platform& p) : m_saved(CurrentPlatform()) { CurrentPlatform() = p; }
    ~ScopedPlatform() { CurrentPlatform() = m_saved; }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform m_saved;
};

}  // namespace ql
