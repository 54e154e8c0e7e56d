// The real backends: thin forwarders to ADVAPI32, KERNEL32, SHELL32, USER32.
#pragma once
#include "platform/platform.h"

namespace ql {

class Win32Registry : public IRegistry {
public:
    long OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) override;
    long CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) override;
    long SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(RegKey parent, const char* subkey) override;
    long DeleteValue(RegKey key, const char* name) override;
    long CloseKey(RegKey key) override;

    // The wide calls themselves: every character of a name or text is kept.
    long KeyState(RegKey root, const std::string& path) override;
    long ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) override;
    long ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) override;
    long WriteExact(RegKey root, const std::string& key, const ExactValue& value) override;
    long DeleteValueExact(RegKey root, const std::string& key, const std::string& name) override;
    long CreateKeyPath(RegKey root, const std::string& path) override;
    long DeleteKeyPath(RegKey root, const std::string& path) override;
    std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) override;
    bool TwoViews() override;

private:
    // An open handle and the KEY_WOW64_* flag of the view its open asked for.
    struct HandleView {
        RegKey handle = 0;
        std::uint32_t view = 0;
    };
    std::uint32_t ViewFor(RegKey key) const;
    // An unused place in m_views, or null when every one holds a handle.
    HandleView* FreePlace();
    // The programs hold a handful of keys open at a time.
    HandleView m_views[32];
};

class Win32ServiceControl : public IServiceControl {
public:
    ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override;
    ScHandle OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) override;
    bool QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                      const char* startName, const char* password,
                      const char* displayName) override;
    bool CloseHandle(ScHandle handle) override;
};

class Win32System : public ISystem {
public:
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
};

class Win32Prompts : public IPrompts {
public:
    int Show(std::uintptr_t owner, const char* text, const char* caption,
                   std::uint32_t type) override;
};

// The process-wide real platform.
const Platform& Win32Platform();
// Sets the application title from the program file's name.
void InitAppTitleFromModule();

}  // namespace ql
