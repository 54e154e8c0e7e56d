#include "engine/service_manager.h"

#include "platform/platform.h"

using namespace ql;

namespace {

// The configuration record and its strings must fit in this; there is no
// second attempt with the size the platform asks for.
constexpr std::uint32_t kConfigBufferSize = 1024;

union ConfigBuffer {
    ServiceConfig record;
    unsigned char bytes[kConfigBufferSize];
};

// Manager and service handles for one operation; the service handle is
// closed first, then the manager's.
struct ServiceHandles {
    IServiceControl& sc;
    ScHandleHolder manager;
    ScHandleHolder service;

    explicit ServiceHandles(const char* name)
        : sc(Services()),
          manager(sc, sc.OpenManager(nullptr, nullptr, kScManagerAllAccess)),
          service(sc, manager ? sc.OpenNamedService(manager.Get(), name, kServiceAllAccess) : 0) {}
};

}  // namespace

bool CServiceManager::Stopped(Stop at, bool ok) {
    m_stop = at;
    m_code = 0;
    if (!ok) {
        const long code = m_lastError ? m_lastError() : 0;
        m_code = code != 0 ? code : -1;
    }
    return ok;
}

bool CServiceManager::StartNamedService(const char* name) {
    ServiceHandles h(name);
    if (!h.manager) return Stopped(Stop::Manager, false);
    if (!h.service) return Stopped(Stop::Service, false);
    return Stopped(Stop::Done, h.sc.StartNamed(h.service.Get(), 0, nullptr));
}

bool CServiceManager::StopNamedService(const char* name) {
    ServiceHandles h(name);
    if (!h.manager) return Stopped(Stop::Manager, false);
    if (!h.service) return Stopped(Stop::Service, false);
    ServiceStatus status{};
    return Stopped(Stop::Done, h.sc.ControlService(h.service.Get(), kServiceControlStop, &status));
}

bool CServiceManager::SetStartType(StartType startType, const char* name) {
    ServiceHandles h(name);
    if (!h.manager) return Stopped(Stop::Manager, false);
    if (!h.service) return Stopped(Stop::Service, false);
    ConfigBuffer buffer;
    std::uint32_t needed = 0;
    if (!h.sc.QueryConfig(h.service.Get(), &buffer.record, kConfigBufferSize, &needed)) {
        return Stopped(Stop::Config, false);
    }
    const ServiceConfig& c = buffer.record;
    // Every other field goes back as it was read, not as "no change".
    return Stopped(Stop::Done, h.sc.ChangeConfig(h.service.Get(), c.dwServiceType,
                                                 static_cast<std::uint32_t>(startType), c.dwErrorControl,
                                                 c.lpBinaryPathName, c.lpLoadOrderGroup, nullptr, c.lpDependencies,
                                                 c.lpServiceStartName, nullptr, c.lpDisplayName));
}

StartType CServiceManager::GetStartType(const char* name) {
    ServiceHandles h(name);
    if (!h.manager || !h.service) return StartType::Unknown;
    ConfigBuffer buffer;
    std::uint32_t needed = 0;
    if (!h.sc.QueryConfig(h.service.Get(), &buffer.record, kConfigBufferSize, &needed)) {
        return StartType::Unknown;
    }
    return static_cast<StartType>(buffer.record.dwStartType);
}
