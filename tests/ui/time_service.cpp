#include "tests/ui/time_service.h"

#include <vector>

#include "platform/win32/win32_platform.h"

namespace qltest {

namespace {

const char kName[] = "W32Time";

// The real manager through the program's own Win32 backend; creating and
// deleting a service are the test's own calls.
ql::IServiceControl& Sc() { return *ql::Win32Platform().services; }
SC_HANDLE Raw(const ql::ScHandleHolder& h) { return reinterpret_cast<SC_HANDLE>(h.Get()); }

}  // namespace

TimeService::TimeService(DWORD startType) {
    m_savedStartType = StartType();
    if (m_savedStartType >= 0) {
        m_installed = SetStartType(startType);
        return;
    }
    ql::ScHandleHolder manager(Sc(), Sc().OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
    if (!manager) return;
    ql::ScHandleHolder service(
        Sc(), reinterpret_cast<ql::ScHandle>(CreateServiceA(
                  Raw(manager), kName, "Windows-Zeitgeber", SERVICE_ALL_ACCESS,
                  SERVICE_WIN32_SHARE_PROCESS, startType, SERVICE_ERROR_NORMAL,
                  "C:\\windows\\system32\\svchost.exe -k netsvcs", nullptr, nullptr, nullptr,
                  nullptr, nullptr)));
    m_created = m_installed = static_cast<bool>(service);
}

TimeService::~TimeService() {
    if (!m_installed) return;
    if (!m_created) {
        SetStartType(static_cast<DWORD>(m_savedStartType));
        return;
    }
    ql::ScHandleHolder manager(Sc(), Sc().OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
    ql::ScHandleHolder service(
        Sc(), manager ? Sc().OpenNamedService(manager.Get(), kName, ql::kServiceAllAccess) : 0);
    if (service) DeleteService(Raw(service));
}

int TimeService::StartType() {
    ql::ScHandleHolder manager(Sc(), Sc().OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
    ql::ScHandleHolder service(
        Sc(), manager ? Sc().OpenNamedService(manager.Get(), kName, ql::kServiceAllAccess) : 0);
    if (!service) return -1;
    std::vector<unsigned char> buffer(8192);
    auto* config = reinterpret_cast<ql::ServiceConfig*>(buffer.data());
    std::uint32_t needed = 0;
    if (!Sc().QueryConfig(service.Get(), config, static_cast<std::uint32_t>(buffer.size()), &needed))
        return -1;
    return static_cast<int>(config->dwStartType);
}

bool TimeService::SetStartType(DWORD startType) {
    ql::ScHandleHolder manager(Sc(), Sc().OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
    ql::ScHandleHolder service(
        Sc(), manager ? Sc().OpenNamedService(manager.Get(), kName, ql::kServiceAllAccess) : 0);
    return service && Sc().ChangeConfig(service.Get(), ql::kServiceNoChange, startType,
                                        ql::kServiceNoChange, nullptr, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace qltest
