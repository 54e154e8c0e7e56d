// Pass-throughs over the registry and service seams for the tests' recorders
// and fault sites and the benchmark's counters: every call goes on to the
// backend under them unchanged, shown to two hooks, one before and one after
// it, so that what they count are the program's real calls and the passing
// on is written once. A layer that answers a call itself, or leaves it out,
// overrides that call and inherits the rest.
#pragma once
#include <cstdint>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/services.h"

namespace qltest {

using ql::ExactValue;
using ql::IRegistry;
using ql::IServiceControl;
using ql::RegKey;
using ql::ScHandle;
using ql::ServiceConfig;
using ql::ServiceStatus;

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

inline long ForwardingRegistry::OpenKey(RegKey parent, const char* path, std::uint32_t access,
                                 RegKey* out) {
    RegistryCall c{RegistryCall::Op::Open};
    c.key = parent;
    c.name = path;
    c.access = access;
    c.out = out;
    return Forward(c, [&] { return m_inner.OpenKey(parent, path, access, out); });
}

inline long ForwardingRegistry::CreateKey(RegKey parent, const char* name, std::uint32_t access,
                                   RegKey* out) {
    RegistryCall c{RegistryCall::Op::Create};
    c.key = parent;
    c.name = name;
    c.access = access;
    c.out = out;
    return Forward(c, [&] { return m_inner.CreateKey(parent, name, access, out); });
}

inline long ForwardingRegistry::SetValue(RegKey key, const char* name, std::uint32_t type,
                                  const void* data, std::uint32_t size) {
    RegistryCall c{RegistryCall::Op::Set};
    c.key = key;
    c.name = name;
    c.type = type;
    c.data = data;
    c.size = size;
    return Forward(c, [&] { return m_inner.SetValue(key, name, type, data, size); });
}

inline long ForwardingRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type,
                                    void* data, std::uint32_t* size) {
    RegistryCall c{RegistryCall::Op::Query};
    c.key = key;
    c.name = name;
    c.dataSize = size;
    return Forward(c, [&] { return m_inner.QueryValue(key, name, type, data, size); });
}

inline long ForwardingRegistry::EnumValue(RegKey key, std::uint32_t index, char* name,
                                   std::uint32_t* nameSize, std::uint32_t* type, void* data,
                                   std::uint32_t* dataSize) {
    RegistryCall c{RegistryCall::Op::Enum};
    c.key = key;
    c.index = index;
    c.nameSize = nameSize;
    c.dataSize = dataSize;
    return Forward(c, [&] {
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    });
}

inline long ForwardingRegistry::DeleteKey(RegKey parent, const char* subkey) {
    RegistryCall c{RegistryCall::Op::DeleteKey};
    c.key = parent;
    c.name = subkey;
    return Forward(c, [&] { return m_inner.DeleteKey(parent, subkey); });
}

inline long ForwardingRegistry::DeleteValue(RegKey key, const char* name) {
    RegistryCall c{RegistryCall::Op::DeleteValue};
    c.key = key;
    c.name = name;
    return Forward(c, [&] { return m_inner.DeleteValue(key, name); });
}

inline long ForwardingRegistry::CloseKey(RegKey key) {
    RegistryCall c{RegistryCall::Op::Close};
    c.key = key;
    return Forward(c, [&] { return m_inner.CloseKey(key); });
}

inline long ForwardingRegistry::KeyState(RegKey root, const std::string& path) { return m_inner.KeyState(root, path); }

inline long ForwardingRegistry::ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
    return m_inner.ReadExact(root, key, name, out);
}

inline long ForwardingRegistry::ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    return m_inner.ReadAllExact(root, key, out);
}

inline long ForwardingRegistry::WriteExact(RegKey root, const std::string& key, const ExactValue& value) {
    return m_inner.WriteExact(root, key, value);
}

inline long ForwardingRegistry::DeleteValueExact(RegKey root, const std::string& key, const std::string& name) {
    return m_inner.DeleteValueExact(root, key, name);
}

inline long ForwardingRegistry::CreateKeyPath(RegKey root, const std::string& path) {
    return m_inner.CreateKeyPath(root, path);
}

inline long ForwardingRegistry::DeleteKeyPath(RegKey root, const std::string& path) {
    return m_inner.DeleteKeyPath(root, path);
}

inline std::vector<std::uint8_t> ForwardingRegistry::StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
    return m_inner.StoredForm(type, narrowData);
}

inline ScHandle ForwardingServices::OpenManager(const char* machine, const char* database,
                                         std::uint32_t access) {
    ServiceCall c{ServiceCall::Op::OpenManager};
    c.access = access;
    return Forward(c, [&] { return m_inner.OpenManager(machine, database, access); });
}

inline ScHandle ForwardingServices::OpenNamedService(ScHandle manager, const char* name,
                                              std::uint32_t access) {
    ServiceCall c{ServiceCall::Op::OpenService};
    c.handle = manager;
    c.name = name;
    c.access = access;
    return Forward(c, [&] { return m_inner.OpenNamedService(manager, name, access); });
}

inline bool ForwardingServices::StartNamed(ScHandle service, std::uint32_t argc, const char** argv) {
    ServiceCall c{ServiceCall::Op::Start};
    c.handle = service;
    return Forward(c, [&] { return m_inner.StartNamed(service, argc, argv); }) != 0;
}

inline bool ForwardingServices::ControlService(ScHandle service, std::uint32_t control,
                                        ServiceStatus* status) {
    ServiceCall c{ServiceCall::Op::Control};
    c.handle = service;
    c.control = control;
    return Forward(c, [&] { return m_inner.ControlService(service, control, status); }) != 0;
}

inline bool ForwardingServices::QueryConfig(ScHandle service, ServiceConfig* buffer,
                                     std::uint32_t bufferSize, std::uint32_t* needed) {
    ServiceCall c{ServiceCall::Op::QueryConfig};
    c.handle = service;
    return Forward(c, [&] { return m_inner.QueryConfig(service, buffer, bufferSize, needed); }) !=
           0;
}

inline bool ForwardingServices::ChangeConfig(ScHandle service, std::uint32_t serviceType,
                                      std::uint32_t startType, std::uint32_t errorControl,
                                      const char* binaryPath, const char* loadOrderGroup,
                                      std::uint32_t* tagId, const char* dependencies,
                                      const char* startName, const char* password,
                                      const char* displayName) {
    ServiceCall c{ServiceCall::Op::ChangeConfig};
    c.handle = service;
    c.startType = startType;
    return Forward(c, [&] {
               return m_inner.ChangeConfig(service, serviceType, startType, errorControl,
                                           binaryPath, loadOrderGroup, tagId, dependencies,
                                           startName, password, displayName);
           }) != 0;
}

inline bool ForwardingServices::CloseHandle(ScHandle handle) {
    ServiceCall c{ServiceCall::Op::Close};
    c.handle = handle;
    return Forward(c, [&] { return m_inner.CloseHandle(handle); }) != 0;
}

}  // namespace qltest
