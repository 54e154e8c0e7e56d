// The one place that talks to the service control manager. Every operation
// opens the manager and the service afresh and closes both before it returns.
#pragma once
#include <cstdint>

// How a service starts, in the service manager's numbers; Unknown when its
// configuration cannot be read.
enum class StartType : std::uint32_t { Boot = 0, System = 1, Auto = 2, Demand = 3, Disabled = 4, Unknown = 5 };

class CServiceManager {
public:
    CServiceManager() = default;
    virtual ~CServiceManager() = default;

    bool StartNamedService(const char* name);
    bool StopNamedService(const char* name);
    bool SetStartType(StartType startType, const char* name);
    StartType GetStartType(const char* name);
};
