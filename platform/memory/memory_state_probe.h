// The state probe over the in-memory registry and service manager.
#pragma once
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_services.h"
#include "platform/state_probe.h"

namespace ql {

class MemoryStateProbe : public IStateProbe {
public:
    MemoryStateProbe(MemoryRegistry* registry, MemoryServices* services)
        : m_registry(registry), m_services(services) {}
    std::uint32_t ServiceState(const char* name) override {
        const MemoryServices::Service* s = m_services ? m_services->Find(name) : nullptr;
        if (!s) return kStateUnknown;
        return s->running ? kStateRunning : kStateStopped;
    }
    int SubkeyCount(RegKey root, const char* path) override {
        if (!m_registry) return -1;
        const std::string stored = m_registry->StoredPath(root, path);
        if (!m_registry->KeyExists(root, stored)) return -1;
        return static_cast<int>(m_registry->SubkeyNames(root, stored).size());
    }

private:
    MemoryRegistry* m_registry;
    MemoryServices* m_services;
};

}  // namespace ql
