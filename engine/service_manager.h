// The one place that talks to the service control manager. Every operation
// opens the manager and the service afresh and closes both before it returns.
#pragma once
#include <cstdint>

constexpr std::uint32_t StartTypeUnknown = 5;

class CServiceManager {
public:
    CServiceManager() = default;
    virtual ~CServiceManager() = default;

    bool StartNamedService(const char* name);
    bool StopNamedService(const char* name);
    bool SetStartType(std::uint32_t startType, const char* name);
    std::uint32_t GetStartType(const char* name);
};
