#include "tests/ui/main_dialog_services.h"

#include <vector>

namespace qltest {

namespace {

class Handle {
public:
    explicit Handle(SC_HANDLE h) : m_h(h) {}
    ~Handle() {
        if (m_h) ::CloseServiceHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    SC_HANDLE Get() const { return m_h; }

private:
    SC_HANDLE m_h;
};

SC_HANDLE OpenNamed(SC_HANDLE manager, const char* name, DWORD access) {
    return manager ? ::OpenServiceA(manager, name, access) : nullptr;
}

}  // namespace

int ServiceStartType(const char* name) {
    Handle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenNamed(manager.Get(), name, SERVICE_QUERY_CONFIG));
    if (!service.Get()) return -1;
    DWORD needed = 0;
    ::QueryServiceConfigA(service.Get(), nullptr, 0, &needed);
    std::vector<BYTE> buf(needed ? needed : 1024);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf.data());
    if (!::QueryServiceConfigA(service.Get(), config, static_cast<DWORD>(buf.size()), &needed)) {
        return -1;
    }
    return static_cast<int>(config->dwStartType);
}

bool SetServiceStartType(const char* name, DWORD startType) {
    Handle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenNamed(manager.Get(), name, SERVICE_CHANGE_CONFIG));
    if (!service.Get()) return false;
    return ::ChangeServiceConfigA(service.Get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr) != FALSE;
}

bool ServiceRunning(const char* name) {
    Handle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenNamed(manager.Get(), name, SERVICE_QUERY_STATUS));
    SERVICE_STATUS status = {};
    if (!service.Get() || !::QueryServiceStatus(service.Get(), &status)) return false;
    return status.dwCurrentState != SERVICE_STOPPED;
}

void StopService(const char* name) {
    Handle manager(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Handle service(OpenNamed(manager.Get(), name, SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service.Get()) return;
    SERVICE_STATUS status = {};
    ::ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 50 && ServiceRunning(name); ++i) ::Sleep(20);
}

SavedServices::SavedServices(std::vector<std::string> names) {
    for (std::string& n : names) {
        Saved s{n, ServiceStartType(n.c_str()), ServiceRunning(n.c_str())};
        m_saved.push_back(std::move(s));
    }
}

SavedServices::~SavedServices() {
    for (const Saved& s : m_saved) {
        if (s.startType < 0) continue;
        SetServiceStartType(s.name.c_str(), static_cast<DWORD>(s.startType));
        if (!s.running && ServiceRunning(s.name.c_str())) StopService(s.name.c_str());
    }
}

}  // namespace qltest
