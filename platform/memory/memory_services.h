// An in-memory service control manager: installed services with their full
// configuration and running state; the rights each handle was opened with;
// refusals and failures on demand; a count of open handles and a log of
// every call. A failed call leaves the code the real manager would set for
// GetLastError in LastError().
#pragma once
#include <map>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/services.h"

namespace ql {

class MemoryServices : public IServiceControl {
public:
    struct Service {
        std::uint32_t serviceType = 0x10;  // own process
        std::uint32_t startType = kServiceDemandStart;
        std::uint32_t errorControl = 1;
        std::string binaryPath = "C:\\WINDOWS\\system32\\svchost.exe -k netsvcs";
        std::string loadOrderGroup;
        std::uint32_t tagId = 0;
        std::string dependencies;  // NUL-separated list, as the platform keeps it
        std::string startName = "LocalSystem";
        std::string displayName;
        bool running = false;
        bool refuseOpen = false;  // OpenService is refused (access denied)
    };

    enum class Op { OpenManager, OpenService, Start, Control, Query, Change, Close, kCount };

    ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override;
    ScHandle OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) override;
    bool QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                      const char* startName, const char* password,
                      const char* displayName) override;
    bool CloseHandle(ScHandle handle) override;

    // Installs (or replaces) a service under its key name.
    Service& Install(const std::string& name, std::uint32_t startType, bool running = false);
    void Uninstall(const std::string& name);
    Service* Find(const std::string& name);
    // The manager itself refuses to open (no administrator rights).
    void RefuseManager(bool refuse) { m_refuseManager = refuse; }
    // The nth (0-based) call of op from now fails with error.
    void FailCall(Op op, int nth, long error = kErrorAccessDenied);
    // The code of the call that failed last, as GetLastError gives it.
    long LastError() const { return m_lastError; }

    int OpenHandles() const { return static_cast<int>(m_handles.size()); }
    // "open W32Time", "start W32Time", "stop W32Time", "query W32Time",
    // "change W32Time 4", in call order.
    const std::vector<std::string>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }
    std::string Dump() const;

private:
    bool Fails(Op op, long* error);
    // Record the code of a failing call and give its failure result.
    bool Fail(long error);
    ScHandle NoHandle(long error);
    // The service behind a service handle holding all of the rights in need.
    long ServiceOf(ScHandle h, std::uint32_t need, Service** service, std::string* name);

    std::map<std::string, Service> m_services;  // key: lower-case name
    std::map<std::string, std::string> m_names;  // lower-case -> name as installed
    struct Handle {
        bool manager;
        std::string key;
        std::uint32_t access;
    };
    std::map<ScHandle, Handle> m_handles;
    ScHandle m_next = 0x100;
    bool m_refuseManager = false;
    struct Failure {
        Op op;
        int remaining;
        long error;
    };
    std::vector<Failure> m_failures;
    long m_lastError = 0;
    std::vector<std::string> m_log;
};

}  // namespace ql
