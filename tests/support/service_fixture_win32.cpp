// The Windows side of the service fixture: the project's test service,
// installed in the prefix's real service control manager.
#include <windows.h>

#include <cstdlib>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "tests/support/service_fixture.h"

#ifndef QL_TEST_SERVICE_EXE
#error "QL_TEST_SERVICE_EXE must name the built test service"
#endif

namespace qltest {

namespace {

// How long a state change of the test service may take before a test gives up.
constexpr DWORD kStateTimeoutMs = 5000;
constexpr DWORD kPollMs = 10;

// A real handle, closed through the backend like every other service handle.
class Sc : public ql::ScHandleHolder {
public:
    explicit Sc(SC_HANDLE h)
        : ScHandleHolder(ContractServices(), reinterpret_cast<ql::ScHandle>(h)) {}
    SC_HANDLE Get() const { return reinterpret_cast<SC_HANDLE>(ScHandleHolder::Get()); }
};

SC_HANDLE OpenManager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

// The build knows the service by its host path; Wine's drive Z: is the host's
// root, a Windows build path (with a drive letter) stays as it is.
std::string ServiceCommand() {
    std::string path = QL_TEST_SERVICE_EXE;
    if (!path.empty() && path[0] == '/') path = "Z:" + path;
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return "\"" + path + "\"";
}

DWORD CurrentState(SC_HANDLE service) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) return 0;
    return status.dwCurrentState;
}

bool WaitForState(const std::string& name, DWORD state) {
    Sc manager(OpenManager());
    Sc service(manager ? OpenServiceA(manager.Get(), name.c_str(), SERVICE_QUERY_STATUS) : nullptr);
    if (!service) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        if (CurrentState(service.Get()) == state) return true;
        if (GetTickCount() - start > kStateTimeoutMs) return false;
        Sleep(kPollMs);
    }
}

// Stops (if need be) and deletes a service of ours.
void Remove(SC_HANDLE manager, const std::string& name) {
    Sc service(OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS));
    if (!service) return;
    // A service still starting does not take the stop control yet.
    if (CurrentState(service.Get()) == SERVICE_START_PENDING) WaitForState(name, SERVICE_RUNNING);
    const DWORD state = CurrentState(service.Get());
    if (state != SERVICE_STOPPED && state != 0) {
        SERVICE_STATUS status = {};
        ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        WaitForState(name, SERVICE_STOPPED);
    }
    DeleteService(service.Get());
}

constexpr char kNamePrefix[] = "QlTestSvc";

// A test process that crashed leaves its services behind: remove those whose
// process ("QlTestSvc<pid>_<n>") is gone, once per process.
void RemoveLeftovers(SC_HANDLE manager) {
    static bool done = false;
    if (done) return;
    done = true;
    std::vector<std::string> stale;
    std::vector<DWORD> buffer(16 * 1024);
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, count = 0;
        const BOOL ok = EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                            reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data()),
                                            static_cast<DWORD>(buffer.size() * sizeof(DWORD)),
                                            &needed, &count, &resume);
        if (!ok && GetLastError() != ERROR_MORE_DATA) break;
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < count; ++i) {
            const std::string name = entries[i].lpServiceName;
            if (name.compare(0, sizeof kNamePrefix - 1, kNamePrefix) != 0) continue;
            const DWORD pid = std::strtoul(name.c_str() + sizeof kNamePrefix - 1, nullptr, 10);
            if (pid == 0 || pid == GetCurrentProcessId()) continue;
            const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
            if (process) {
                ::CloseHandle(process);
                continue;
            }
            stale.push_back(name);
        }
        if (ok || count == 0) break;
    }
    for (const std::string& name : stale) Remove(manager, name);
}

}  // namespace

ql::IServiceControl& ContractServices() {
    static ql::Win32ServiceControl services;
    return services;
}

bool IsRealServiceManager() { return true; }

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

long LastServiceError() { return static_cast<long>(GetLastError()); }

std::string MissingServiceName() {
    return std::string(kNamePrefix) + "Missing" + std::to_string(GetCurrentProcessId());
}

TestService::TestService(std::uint32_t startType, std::size_t padding) {
    static int n = 0;
    m_name = kNamePrefix + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
    Sc manager(OpenManager());
    if (!manager) return;
    RemoveLeftovers(manager.Get());
    // A process of the same id may have left one behind.
    Remove(manager.Get(), m_name);
    std::string command = ServiceCommand();
    if (padding) command += " " + std::string(padding, 'x');
    std::string deps;
    for (const std::string& d : kTestServiceDependencies) deps += d + '\0';
    deps += '\0';
    const std::string display = "Quietlynx test service " + m_name;
    Sc service(CreateServiceA(manager.Get(), m_name.c_str(), display.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_WIN32_OWN_PROCESS, startType, kTestServiceErrorControl,
                              command.c_str(), kTestServiceGroup, nullptr, deps.data(), nullptr,
                              nullptr));
    m_installed = static_cast<bool>(service);
}

TestService::~TestService() {
    if (!m_installed) return;
    Sc manager(OpenManager());
    if (manager) Remove(manager.Get(), m_name);
}

ServiceFields TestService::Fields() const {
    Sc manager(OpenManager());
    Sc service(manager ? OpenServiceA(manager.Get(), m_name.c_str(), SERVICE_QUERY_CONFIG)
                       : nullptr);
    if (!service) return ServiceFields();
    DWORD needed = 0;
    QueryServiceConfigA(service.Get(), nullptr, 0, &needed);
    if (needed == 0) return ServiceFields();
    // DWORD elements keep the record aligned.
    std::vector<DWORD> buffer(needed / sizeof(DWORD) + 1);
    auto* record = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (!QueryServiceConfigA(service.Get(), record,
                             static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed)) {
        return ServiceFields();
    }
    return FieldsOf(*reinterpret_cast<const ql::ServiceConfig*>(record));
}

bool TestService::SetStartType(std::uint32_t startType) {
    Sc manager(OpenManager());
    Sc service(manager ? OpenServiceA(manager.Get(), m_name.c_str(), SERVICE_CHANGE_CONFIG)
                       : nullptr);
    return service &&
           ChangeServiceConfigA(service.Get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool TestService::IsRunning() const {
    Sc manager(OpenManager());
    Sc service(manager ? OpenServiceA(manager.Get(), m_name.c_str(), SERVICE_QUERY_STATUS)
                       : nullptr);
    return service && CurrentState(service.Get()) == SERVICE_RUNNING;
}

bool TestService::Run() {
    {
        Sc manager(OpenManager());
        Sc service(manager ? OpenServiceA(manager.Get(), m_name.c_str(), SERVICE_START) : nullptr);
        if (!service || !StartServiceA(service.Get(), 0, nullptr)) return false;
    }
    return WaitRunning();
}

bool TestService::WaitRunning() const { return WaitForState(m_name, SERVICE_RUNNING); }
bool TestService::WaitStopped() const { return WaitForState(m_name, SERVICE_STOPPED); }

}  // namespace qltest
