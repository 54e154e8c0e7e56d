// Two facts the platform seams do not give and the companion needs: whether a
// service runs (the seam reads only its configuration) and how many subkeys a
// key has (the seam cannot enumerate keys). Reads only.
#pragma once
#include <cstdint>

#include "platform/registry.h"

namespace qlcli {

// The service's current state as the service manager reports it.
constexpr std::uint32_t kStateUnknown = 0;  // not installed or unreadable
constexpr std::uint32_t kStateStopped = 1;
constexpr std::uint32_t kStateStartPending = 2;
constexpr std::uint32_t kStateStopPending = 3;
constexpr std::uint32_t kStateRunning = 4;

class IProbe {
public:
    virtual ~IProbe() = default;
    virtual std::uint32_t ServiceState(const char* name) = 0;
    // -1 when the key cannot be opened.
    virtual int SubkeyCount(ql::RegKey root, const char* path) = 0;
};

}  // namespace qlcli
