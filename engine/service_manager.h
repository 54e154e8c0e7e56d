// The one place that talks to the service control manager. Every operation
// opens the manager and the service afresh and closes both before it returns.
#pragma once
#include <cstdint>
#include <functional>
#include <utility>

// How a service starts, in the service manager's numbers; Unknown when its
// configuration cannot be read.
enum class StartType : std::uint32_t { Boot = 0, System = 1, Auto = 2, Demand = 3, Disabled = 4, Unknown = 5 };

class CServiceManager {
public:
    CServiceManager() = default;
    // lastError: the platform's code of a call that just failed, read at the
    // failure, before the handles close.
    explicit CServiceManager(std::function<long()> lastError) : m_lastError(std::move(lastError)) {}
    virtual ~CServiceManager() = default;

    // Where the last operation stopped: at its own call (Done, whether that
    // succeeded or not), or before it, at the manager or service that did
    // not open or the configuration that did not read.
    enum class Stop : std::uint8_t { Done, Manager, Service, Config };
    Stop LastStop() const { return m_stop; }
    // The code of the last operation's failure: the platform's last error
    // then, -1 where none was given or it gave none; 0 after a success.
    long LastCode() const { return m_code; }

    bool StartNamedService(const char* name);
    bool StopNamedService(const char* name);
    bool SetStartType(StartType startType, const char* name);
    StartType GetStartType(const char* name);

private:
    // Notes where the operation stopped and its code; returns ok.
    bool Stopped(Stop at, bool ok);

    std::function<long()> m_lastError;
    Stop m_stop = Stop::Done;
    long m_code = 0;
};
