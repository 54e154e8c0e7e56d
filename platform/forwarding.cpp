/*
 * Passes registry, service-control and system calls to an inner backend. A narrow registry call or
 * a service call first fills a record on the stack, then goes through Forward, which runs Before,
 * the inner call and After in that order and returns the inner result. The wide registry
 * operations and the system calls go straight to the inner object without a record. The lambdas
 * use the caller's own arguments, so the record informs the hooks but does not steer the call.
 */
#include "platform/forwarding.h"

namespace ql {

using RO = RegistryCall::Op;
using SO = ServiceCall::Op;

long ForwardingRegistry::OpenKey(RegKey parent, const char* path, std::uint32_t access,
                                 RegKey* out) {
    // Only the operation is given here; fields not assigned below keep their defaults, so a hook
    // must look at op before it reads the others.
    RegistryCall c{RO::Open};
    c.key = parent;
    c.name = path;
    c.access = access;
    c.out = out;
    // Capturing by reference is sound because Forward runs the lambda before it returns and does
    // not keep it.
    return Forward(c, [&] { return m_inner.OpenKey(parent, path, access, out); });
}

long ForwardingRegistry::CreateKey(RegKey parent, const char* name, std::uint32_t access,
                                   RegKey* out) {
    RegistryCall c{RO::Create};
    c.key = parent;
    c.name = name;
    // The requested rights, not the granted ones; whether the key was opened shows only in result.
    c.access = access;
    c.out = out;
    return Forward(c, [&] { return m_inner.CreateKey(parent, name, access, out); });
}

long ForwardingRegistry::SetValue(RegKey key, const char* name, std::uint32_t type,
                                  const void* data, std::uint32_t size) {
    RegistryCall c{RO::Set};
    c.key = key;
    c.name = name;
    c.type = type;
    // The record borrows the caller's bytes. A hook that keeps them beyond the call must copy size
    // bytes, because the buffer may be gone or reused afterwards.
    c.data = data;
    c.size = size;
    return Forward(c, [&] { return m_inner.SetValue(key, name, type, data, size); });
}

long ForwardingRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type,
                                    void* data, std::uint32_t* size) {
    RegistryCall c{RO::Query};
    c.key = key;
    c.name = name;
    // The same pointer serves both hooks, so its target can differ between them: a caller offering
    // 16 bytes for a DWORD can show 16 before and 4 after. The type and data pointers are not in
    // the record, so a layer that needs the value itself has to override this method.
    c.dataSize = size;
    return Forward(c, [&] { return m_inner.QueryValue(key, name, type, data, size); });
}

long ForwardingRegistry::EnumValue(RegKey key, std::uint32_t index, char* name,
                                   std::uint32_t* nameSize, std::uint32_t* type, void* data,
                                   std::uint32_t* dataSize) {
    // The name buffer is an output and is left out of the record, so name stays null here; hooks
    // can follow the index, the two sizes and the result.
    RegistryCall c{RO::Enum};
    c.key = key;
    c.index = index;
    c.nameSize = nameSize;
    c.dataSize = dataSize;
    return Forward(c, [&] {
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    });
}

long ForwardingRegistry::DeleteKey(RegKey parent, const char* subkey) {
    RegistryCall c{RO::DeleteKey};
    c.key = parent;
    c.name = subkey;
    return Forward(c, [&] { return m_inner.DeleteKey(parent, subkey); });
}

long ForwardingRegistry::DeleteValue(RegKey key, const char* name) {
    RegistryCall c{RO::DeleteValue};
    c.key = key;
    c.name = name;
    return Forward(c, [&] { return m_inner.DeleteValue(key, name); });
}

long ForwardingRegistry::CloseKey(RegKey key) {
    RegistryCall c{RO::Close};
    // In After this number may already be closed, so it serves to find a hook's own entry for the
    // handle, not for further registry calls.
    c.key = key;
    return Forward(c, [&] { return m_inner.CloseKey(key); });
}

// From here to StoredForm the calls skip Forward. They are still overridden, because the seam has
// defaults of its own that would otherwise run in this layer instead of the inner backend's
// versions.
long ForwardingRegistry::KeyState(RegKey root, const std::string& path) { return m_inner.KeyState(root, path); }

long ForwardingRegistry::ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
    return m_inner.ReadExact(root, key, name, out);
}

long ForwardingRegistry::ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    return m_inner.ReadAllExact(root, key, out);
}

long ForwardingRegistry::WriteExact(RegKey root, const std::string& key, const ExactValue& value) {
    return m_inner.WriteExact(root, key, value);
}

long ForwardingRegistry::DeleteValueExact(RegKey root, const std::string& key, const std::string& name) {
    return m_inner.DeleteValueExact(root, key, name);
}

long ForwardingRegistry::CreateKeyPath(RegKey root, const std::string& path) {
    return m_inner.CreateKeyPath(root, path);
}

long ForwardingRegistry::DeleteKeyPath(RegKey root, const std::string& path) {
    return m_inner.DeleteKeyPath(root, path);
}

std::vector<std::uint8_t> ForwardingRegistry::StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
    return m_inner.StoredForm(type, narrowData);
}

ScHandle ForwardingServices::OpenManager(const char* machine, const char* database,
                                         std::uint32_t access) {
    ServiceCall c{SO::OpenManager};
    c.access = access;
    // The result is the handle itself, so it is returned as it is; the methods returning bool
    // compare theirs with 0. Machine and database names are not shown to the hooks.
    return Forward(c, [&] { return m_inner.OpenManager(machine, database, access); });
}

ScHandle ForwardingServices::OpenNamedService(ScHandle manager, const char* name,
                                              std::uint32_t access) {
    ServiceCall c{SO::OpenService};
    c.handle = manager;
    c.name = name;
    c.access = access;
    return Forward(c, [&] { return m_inner.OpenNamedService(manager, name, access); });
}

bool ForwardingServices::StartNamed(ScHandle service, std::uint32_t argc, const char** argv) {
    ServiceCall c{SO::Start};
    c.handle = service;
    // Forward carries every service result as an unsigned integer: true becomes 1 for the hooks,
    // and the comparison turns it back into true for the caller. The start arguments go to the
    // inner call only.
    return Forward(c, [&] { return m_inner.StartNamed(service, argc, argv); }) != 0;
}

bool ForwardingServices::ControlService(ScHandle service, std::uint32_t control,
                                        ServiceStatus* status) {
    ServiceCall c{SO::Control};
    c.handle = service;
    // The requested control code; the status the call fills in is not part of the record.
    c.control = control;
    return Forward(c, [&] { return m_inner.ControlService(service, control, status); }) != 0;
}

bool ForwardingServices::QueryConfig(ScHandle service, ServiceConfig* buffer,
                                     std::uint32_t bufferSize, std::uint32_t* needed) {
    ServiceCall c{SO::QueryConfig};
    c.handle = service;
    // Buffer and needed size stay outside the record, so a first call that only asks for the size
    // looks to the hooks like any failed query.
    return Forward(c, [&] { return m_inner.QueryConfig(service, buffer, bufferSize, needed); }) !=
           0;
}

bool ForwardingServices::ChangeConfig(ScHandle service, std::uint32_t serviceType,
                                      std::uint32_t startType, std::uint32_t errorControl,
                                      const char* binaryPath, const char* loadOrderGroup,
                                      std::uint32_t* tagId, const char* dependencies,
                                      const char* startName, const char* password,
                                      const char* displayName) {
    ServiceCall c{SO::ChangeConfig};
    c.handle = service;
    // The start type is the only setting the hooks see. The other settings, the account's password
    // among them, reach the inner call but not a recorder.
    c.startType = startType;
    return Forward(c, [&] {
               return m_inner.ChangeConfig(service, serviceType, startType, errorControl,
                                           binaryPath, loadOrderGroup, tagId, dependencies,
                                           startName, password, displayName);
           }) != 0;
}

bool ForwardingServices::CloseHandle(ScHandle handle) {
    ServiceCall c{SO::Close};
    c.handle = handle;
    return Forward(c, [&] { return m_inner.CloseHandle(handle); }) != 0;
}

// The system methods below hold no logic; a derived layer that replaces one can still reach the
// original through Inner().
bool ForwardingSystem::StartProgram(const StartRecord& record) { return m_inner.StartProgram(record); }

void ForwardingSystem::Sleep(std::uint32_t milliseconds) { m_inner.Sleep(milliseconds); }

bool ForwardingSystem::QueryVersion(OsVersion* out) { return m_inner.QueryVersion(out); }

bool ForwardingSystem::LookupAccount(const char* systemName, const char* accountName, void* sid,
                                     std::uint32_t* sidSize, char* domain, std::uint32_t* domainSize) {
    return m_inner.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
}

std::intptr_t ForwardingSystem::ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                                          const char* parameters, const char* directory, int show) {
    return m_inner.ShellOpen(owner, verb, file, parameters, directory, show);
}

void ForwardingSystem::MessageBeep(std::uint32_t type) { m_inner.MessageBeep(type); }

bool ForwardingSystem::SystemFolder(char* buffer, std::uint32_t size) { return m_inner.SystemFolder(buffer, size); }

// Forwarded explicitly since ISystem has a default for it, which would otherwise answer without
// asking the inner system.
bool ForwardingSystem::OnlyAdministratorsCanChange(const char* path) {
    return m_inner.OnlyAdministratorsCanChange(path);
}

}  // namespace ql
