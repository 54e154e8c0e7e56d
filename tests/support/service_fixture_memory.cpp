// The native side of the service fixture: an in-memory manager that holds
// the test service with the same configuration the Windows side installs.
#include <cstring>

#include "platform/memory/memory_services.h"
#include "tests/support/service_fixture.h"

namespace qltest {

static ql::MemoryServices& Store() {
    static ql::MemoryServices services;
    return services;
}

ql::MemoryServices& ContractMemoryServices() { return Store(); }

ql::IServiceControl& ContractServices() { return Store(); }
bool IsRealServiceManager() { return false; }
bool RunningUnderWine() { return false; }
long LastServiceError() { return Store().LastError(); }

std::string MissingServiceName() { return "QlTestSvcMissing"; }

TestService::TestService(std::uint32_t startType, std::size_t padding) {
    static int n = 0;
    m_name = "QlTestSvc" + std::to_string(++n);
    ql::MemoryServices::Service& s = Store().Install(m_name, startType);
    s.serviceType = 0x10;  // own process
    s.errorControl = kTestServiceErrorControl;
    s.binaryPath = "\"C:\\tests\\test_service.exe\"";
    if (padding) s.binaryPath += " " + std::string(padding, 'x');
    s.loadOrderGroup = kTestServiceGroup;
    s.dependencies.clear();
    for (const std::string& d : kTestServiceDependencies) {
        if (!s.dependencies.empty()) s.dependencies.push_back('\0');
        s.dependencies += d;
    }
    s.startName = "LocalSystem";
    s.displayName = "Quietlynx test service " + m_name;
    m_installed = true;
}

TestService::~TestService() { Store().Uninstall(m_name); }

ServiceFields TestService::Fields() const {
    ServiceFields f;
    const ql::MemoryServices::Service* s = Store().Find(m_name);
    if (!s) return f;
    f.serviceType = s->serviceType;
    f.startType = s->startType;
    f.errorControl = s->errorControl;
    f.tagId = s->tagId;
    f.binaryPath = s->binaryPath;
    f.loadOrderGroup = s->loadOrderGroup;
    const std::string& deps = s->dependencies;
    for (std::size_t at = 0; at < deps.size();) {
        const std::size_t end = deps.find('\0', at);
        f.dependencies.push_back(deps.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? deps.size() : end + 1;
    }
    f.startName = s->startName;
    f.displayName = s->displayName;
    return f;
}

bool TestService::SetStartType(std::uint32_t startType) {
    ql::MemoryServices::Service* s = Store().Find(m_name);
    if (!s) return false;
    s->startType = startType;
    return true;
}

bool TestService::IsRunning() const {
    const ql::MemoryServices::Service* s = Store().Find(m_name);
    return s && s->running;
}

bool TestService::Run() {
    ql::MemoryServices::Service* s = Store().Find(m_name);
    if (!s || s->running || s->startType == ql::kServiceDisabled) return false;
    s->running = true;
    return true;
}

// The in-memory manager changes state at once.
bool TestService::WaitRunning() const { return IsRunning(); }
bool TestService::WaitStopped() const { return !IsRunning(); }

}  // namespace qltest
