// The service-control seam: the calls CServiceManager makes on the service
// control manager. Handles are opaque; 0 means failure; a failed call leaves
// one of the codes of base/error_codes.h for the caller's last error.
#pragma once
#include <cstdint>

#include "base/error_codes.h"

namespace ql {

using ScHandle = std::uintptr_t;

constexpr std::uint32_t kScManagerAllAccess = 0xF003F;
constexpr std::uint32_t kServiceAllAccess = 0xF01FF;
// The rights a call needs on a service's handle.
constexpr std::uint32_t kServiceQueryConfig = 0x0001;
constexpr std::uint32_t kServiceChangeConfig = 0x0002;
constexpr std::uint32_t kServiceQueryStatus = 0x0004;
constexpr std::uint32_t kServiceStart = 0x0010;
constexpr std::uint32_t kServiceStop = 0x0020;
constexpr std::uint32_t kServiceControlStop = 1;
// A service's type: a program of its own, or one sharing a process.
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kServiceWin32ShareProcess = 0x20;
constexpr std::uint32_t kServiceWin32 = kServiceWin32OwnProcess | kServiceWin32ShareProcess;
constexpr std::uint32_t kServiceNoChange = 0xFFFFFFFF;

constexpr std::uint32_t kServiceBootStart = 0;
constexpr std::uint32_t kServiceSystemStart = 1;
constexpr std::uint32_t kServiceAutoStart = 2;
constexpr std::uint32_t kServiceDemandStart = 3;
constexpr std::uint32_t kServiceDisabled = 4;

// Same layout as QUERY_SERVICE_CONFIGA; the strings live in the caller's
// buffer behind the record.
struct ServiceConfig {
    std::uint32_t dwServiceType;
    std::uint32_t dwStartType;
    std::uint32_t dwErrorControl;
    char* lpBinaryPathName;
    char* lpLoadOrderGroup;
    std::uint32_t dwTagId;
    char* lpDependencies;
    char* lpServiceStartName;
    char* lpDisplayName;
};

// Same layout as SERVICE_STATUS.
struct ServiceStatus {
    std::uint32_t dwServiceType;
    std::uint32_t dwCurrentState;
    std::uint32_t dwControlsAccepted;
    std::uint32_t dwWin32ExitCode;
    std::uint32_t dwServiceSpecificExitCode;
    std::uint32_t dwCheckPoint;
    std::uint32_t dwWaitHint;
};

class IServiceControl {
public:
    virtual ~IServiceControl() = default;
    // OpenSCManagerA(machine, database, access)
    virtual ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) = 0;
    // OpenServiceA(manager, name, access)
    virtual ScHandle OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) = 0;
    // StartServiceA(service, argc, argv)
    virtual bool StartNamed(ScHandle service, std::uint32_t argc, const char** argv) = 0;
    // ControlService(service, control, status)
    virtual bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) = 0;
    // QueryServiceConfigA(service, buffer, bufferSize, needed)
    virtual bool QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                             std::uint32_t* needed) = 0;
    // ChangeServiceConfigA(service, type, start, errorControl, binary, group, tagId,
    //                      dependencies, startName, password, displayName)
    virtual bool ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                              std::uint32_t errorControl, const char* binaryPath,
                              const char* loadOrderGroup, std::uint32_t* tagId,
                              const char* dependencies, const char* startName,
                              const char* password, const char* displayName) = 0;
    // CloseServiceHandle(handle)
    virtual bool CloseHandle(ScHandle handle) = 0;
};

}  // namespace ql
