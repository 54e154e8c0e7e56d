// A service backend that forwards every call to another one and writes down
// what it was given: the calls in order (closes included, so the order of
// closing shows), the access asked for, and the arguments of every
// configuration change and start request.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace qltest {

class ServiceSpy : public ql::IServiceControl {
public:
    struct Change {
        std::uint32_t serviceType = 0;
        std::uint32_t startType = 0;
        std::uint32_t errorControl = 0;
        std::optional<std::string> binaryPath;
        std::optional<std::string> loadOrderGroup;
        bool tagIdGiven = false;
        // The list's entries joined by NUL, without the final terminator.
        std::optional<std::string> dependencies;
        std::optional<std::string> startName;
        bool passwordGiven = false;
        std::optional<std::string> displayName;
    };
    struct Start {
        std::uint32_t argc = 0;
        bool argvGiven = false;
    };

    explicit ServiceSpy(ql::IServiceControl& inner) : m_inner(inner) {}

    ql::ScHandle OpenManager(const char* machine, const char* database,
                             std::uint32_t access) override;
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name,
                                  std::uint32_t access) override;
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ql::ScHandle service, std::uint32_t control,
                        ql::ServiceStatus* status) override;
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                      const char* startName, const char* password,
                      const char* displayName) override;
    bool CloseHandle(ql::ScHandle handle) override;

    // "manager", "open W32Time", "start W32Time", "control W32Time 1",
    // "query W32Time 1024", "change W32Time 4", "close W32Time",
    // "close manager"; a manager opened on another machine or database
    // shows as "manager elsewhere", a call without a status record as
    // "control W32Time 1 no-status".
    std::vector<std::string> calls;
    std::vector<std::uint32_t> managerAccess;
    std::vector<std::uint32_t> serviceAccess;
    std::vector<Change> changes;
    std::vector<Start> starts;

    // Handles handed out and not closed yet.
    int OpenHandles() const { return static_cast<int>(m_open.size()); }
    void Clear();

private:
    std::string NameOf(ql::ScHandle h) const;

    ql::IServiceControl& m_inner;
    std::map<ql::ScHandle, std::string> m_open;  // handle -> service name, "" for a manager
};

}  // namespace qltest
