#include "tests/support/service_spy.h"

#include <cstring>

namespace qltest {

static std::optional<std::string> Text(const char* p) {
    if (!p) return std::nullopt;
    return std::string(p);
}

static std::optional<std::string> List(const char* p) {
    if (!p) return std::nullopt;
    std::string out;
    for (; *p; p += std::strlen(p) + 1) {
        if (!out.empty()) out.push_back('\0');
        out += p;
    }
    return out;
}

std::string ServiceSpy::NameOf(ql::ScHandle h) const {
    auto it = m_open.find(h);
    return it == m_open.end() ? "(unknown)" : it->second;
}

void ServiceSpy::Clear() {
    calls.clear();
    managerAccess.clear();
    serviceAccess.clear();
    changes.clear();
    starts.clear();
}

ql::ScHandle ServiceSpy::OpenManager(const char* machine, const char* database,
                                     std::uint32_t access) {
    calls.push_back(machine || database ? "manager elsewhere" : "manager");
    managerAccess.push_back(access);
    const ql::ScHandle h = m_inner.OpenManager(machine, database, access);
    if (h) m_open[h] = "";
    return h;
}

ql::ScHandle ServiceSpy::OpenNamedService(ql::ScHandle manager, const char* name,
                                          std::uint32_t access) {
    const std::string n = name ? name : "(null)";
    calls.push_back("open " + n);
    serviceAccess.push_back(access);
    const ql::ScHandle h = m_inner.OpenNamedService(manager, name, access);
    if (h) m_open[h] = n;
    return h;
}

bool ServiceSpy::StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) {
    calls.push_back("start " + NameOf(service));
    starts.push_back(Start{argc, argv != nullptr});
    return m_inner.StartNamed(service, argc, argv);
}

bool ServiceSpy::ControlService(ql::ScHandle service, std::uint32_t control,
                                ql::ServiceStatus* status) {
    calls.push_back("control " + NameOf(service) + " " + std::to_string(control) +
                    (status ? "" : " no-status"));
    return m_inner.ControlService(service, control, status);
}

bool ServiceSpy::QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer,
                             std::uint32_t bufferSize, std::uint32_t* needed) {
    calls.push_back("query " + NameOf(service) + " " + std::to_string(bufferSize));
    return m_inner.QueryConfig(service, buffer, bufferSize, needed);
}

bool ServiceSpy::ChangeConfig(ql::ScHandle service, std::uint32_t serviceType,
                              std::uint32_t startType, std::uint32_t errorControl,
                              const char* binaryPath, const char* loadOrderGroup,
                              std::uint32_t* tagId, const char* dependencies, const char* startName,
                              const char* password, const char* displayName) {
    calls.push_back("change " + NameOf(service) + " " + std::to_string(startType));
    Change c;
    c.serviceType = serviceType;
    c.startType = startType;
    c.errorControl = errorControl;
    c.binaryPath = Text(binaryPath);
    c.loadOrderGroup = Text(loadOrderGroup);
    c.tagIdGiven = tagId != nullptr;
    c.dependencies = List(dependencies);
    c.startName = Text(startName);
    c.passwordGiven = password != nullptr;
    c.displayName = Text(displayName);
    changes.push_back(c);
    return m_inner.ChangeConfig(service, serviceType, startType, errorControl, binaryPath,
                                loadOrderGroup, tagId, dependencies, startName, password,
                                displayName);
}

bool ServiceSpy::CloseHandle(ql::ScHandle handle) {
    auto it = m_open.find(handle);
    calls.push_back(it == m_open.end()   ? "close (unknown)"
                    : it->second.empty() ? "close manager"
                                         : "close " + it->second);
    if (it != m_open.end()) m_open.erase(it);
    return m_inner.CloseHandle(handle);
}

}  // namespace qltest
