#include "platform/win32/win32_probe.h"

#include <windows.h>

#include "platform/win32/win32_platform.h"

namespace ql {

namespace {

ql::Win32ServiceControl& Sc() {
    static ql::Win32ServiceControl sc;
    return sc;
}

ql::Win32Registry& Reg() {
    static ql::Win32Registry reg;
    return reg;
}

}  // namespace

std::uint32_t Win32Probe::ServiceState(const char* name) {
    // Only the rights to look: the state is read even where changes are not allowed.
    ql::ScHandleHolder manager(
        Sc(), reinterpret_cast<ql::ScHandle>(::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)));
    if (!manager) return kStateUnknown;
    ql::ScHandleHolder service(
        Sc(), reinterpret_cast<ql::ScHandle>(::OpenServiceA(reinterpret_cast<SC_HANDLE>(manager.Get()), name,
                                                            SERVICE_QUERY_STATUS)));
    if (!service) return kStateUnknown;
    SERVICE_STATUS status = {};
    if (!::QueryServiceStatus(reinterpret_cast<SC_HANDLE>(service.Get()), &status)) return kStateUnknown;
    return status.dwCurrentState;
}

long Win32Probe::ServiceConfigError(const char* name) {
    // The rights the engine opens with: what fails here failed there.
    ql::ScHandleHolder manager(Sc(), Sc().OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
    if (!manager) return static_cast<long>(::GetLastError());
    ql::ScHandleHolder service(Sc(), Sc().OpenNamedService(manager.Get(), name, ql::kServiceAllAccess));
    if (!service) return static_cast<long>(::GetLastError());
    DWORD needed = 0;
    if (::QueryServiceConfigA(reinterpret_cast<SC_HANDLE>(service.Get()), nullptr, 0, &needed)) return 0;
    const DWORD e = ::GetLastError();
    return e == ERROR_INSUFFICIENT_BUFFER ? 0 : static_cast<long>(e);
}

int Win32Probe::SubkeyCount(ql::RegKey root, const char* path) {
    ql::RegKeyHolder key(Reg());
    if (Reg().OpenKey(root, path, KEY_READ, key.Out()) != ERROR_SUCCESS) return -1;
    DWORD subkeys = 0;
    if (::RegQueryInfoKeyA(reinterpret_cast<HKEY>(key.Get()), nullptr, nullptr, nullptr, &subkeys, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return -1;
    }
    return static_cast<int>(subkeys);
}

}  // namespace ql

