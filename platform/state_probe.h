// Two facts the registry and service seams do not give: whether a service
// runs (the service seam reads only its configuration) and how many subkeys a
// key has (the registry seam cannot enumerate keys). Reads only.
#pragma once
#include <cstdint>

#include "platform/registry.h"

namespace ql {

// A service's current state as the service manager reports it.
constexpr std::uint32_t kStateUnknown = 0;  // not installed or unreadable
constexpr std::uint32_t kStateStopped = 1;
constexpr std::uint32_t kStateStartPending = 2;
constexpr std::uint32_t kStateStopPending = 3;
constexpr std::uint32_t kStateRunning = 4;

class IStateProbe {
public:
    virtual ~IStateProbe() = default;
    virtual std::uint32_t ServiceState(const char* name) = 0;
    // -1 when the key cannot be opened.
    virtual int SubkeyCount(RegKey root, const char* path) = 0;
};

}  // namespace ql
