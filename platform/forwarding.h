// Decorators over the registry, service and system seams that pass every
// call on to another backend unchanged. The registry and service ones show
// each call to two hooks, one before and one after it: recorders, counters
// and timers are hooks over these, so that the forwarding itself is written
// once. A layer that answers a call itself, or leaves it out, overrides that
// call and inherits the rest.
#pragma once
#include <cstdint>

#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

namespace ql {

// One registry call as the hooks see it. The pointers are the caller's: a
// hook before the call reads what goes in, a hook after it what came out.
struct RegistryCall {
    enum class Op { Open, Create, Set, Query, Enum, DeleteKey, DeleteValue, Close };
    Op op;
    RegKey key = 0;               // the parent for Open, Create and DeleteKey
    const char* name = nullptr;   // path, subkey or value name; null for Enum and Close
    std::uint32_t access = 0;     // Open, Create
    std::uint32_t type = 0;       // Set
    const void* data = nullptr;   // Set
    std::uint32_t size = 0;       // Set
    std::uint32_t index = 0;      // Enum
    RegKey* out = nullptr;        // Open, Create
    std::uint32_t* dataSize = nullptr;  // Query, Enum
    std::uint32_t* nameSize = nullptr;  // Enum
    long result = 0;              // after the call
};

class ForwardingRegistry : public IRegistry {
public:
    explicit ForwardingRegistry(IRegistry& inner) : m_inner(inner) {}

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

    // The wide operations go to the inner backend whole: it alone knows how
    // it keeps text. The hooks see the narrow calls only.
    long KeyState(RegKey root, const std::string& path) override;
    long ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) override;
    long ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) override;
    long WriteExact(RegKey root, const std::string& key, const ExactValue& value) override;
    long DeleteValueExact(RegKey root, const std::string& key, const std::string& name) override;
    long CreateKeyPath(RegKey root, const std::string& path) override;
    long DeleteKeyPath(RegKey root, const std::string& path) override;
    std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) override;
    bool TwoViews() override { return m_inner.TwoViews(); }

protected:
    virtual void Before(const RegistryCall&) {}
    virtual void After(const RegistryCall&) {}
    // For a hook that must look before a call: what it asks here is not
    // shown to the hooks.
    IRegistry& Inner() { return m_inner; }

private:
    template <class Call>
    long Forward(RegistryCall& c, Call call) {
        Before(c);
        c.result = call();
        After(c);
        return c.result;
    }

    IRegistry& m_inner;
};

// One service-control call as the hooks see it.
struct ServiceCall {
    enum class Op { OpenManager, OpenService, Start, Control, QueryConfig, ChangeConfig, Close };
    Op op;
    ScHandle handle = 0;          // the manager for OpenService, else the handle used
    const char* name = nullptr;   // OpenService
    std::uint32_t access = 0;     // OpenManager, OpenService
    std::uint32_t control = 0;    // Control
    std::uint32_t startType = 0;  // ChangeConfig
    std::uintptr_t result = 0;    // after the call: the handle, or 1 / 0 for true / false
};

class ForwardingServices : public IServiceControl {
public:
    explicit ForwardingServices(IServiceControl& inner) : m_inner(inner) {}

    ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override;
    ScHandle OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) override;
    bool QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId,
                      const char* dependencies, const char* startName, const char* password,
                      const char* displayName) override;
    bool CloseHandle(ScHandle handle) override;

protected:
    virtual void Before(const ServiceCall&) {}
    virtual void After(const ServiceCall&) {}
    IServiceControl& Inner() { return m_inner; }

private:
    template <class Call>
    std::uintptr_t Forward(ServiceCall& c, Call call) {
        Before(c);
        c.result = static_cast<std::uintptr_t>(call());
        After(c);
        return c.result;
    }

    IServiceControl& m_inner;
};

// The system calls have no hooks: the layers over them each look at one or
// two calls, and override those.
class ForwardingSystem : public ISystem {
public:
    explicit ForwardingSystem(ISystem& inner) : m_inner(inner) {}

    bool StartProgram(const StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool QueryVersion(OsVersion* out) override;
    bool LookupAccount(const char* systemName, const char* accountName, void* sid, std::uint32_t* sidSize,
                       char* domain, std::uint32_t* domainSize) override;
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file, const char* parameters,
                            const char* directory, int show) override;
    void MessageBeep(std::uint32_t type) override;
    bool SystemFolder(char* buffer, std::uint32_t size) override;
    bool OnlyAdministratorsCanChange(const char* path) override;

protected:
    ISystem& Inner() { return m_inner; }

private:
    ISystem& m_inner;
};

}  // namespace ql
