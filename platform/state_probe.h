// Two facts the registry and service seams do not give: whether a service
// runs (the service seam reads only its configuration) and how many subkeys a
// key has (the registry seam cannot enumerate keys). Reads only.
#pragma once
#include <cstdint>

#include "base/place_state.h"
#include "platform/registry.h"

namespace ql {

// ServiceState answers with the service manager's numbers (kStateStopped
// and its kin, base/place_state.h).

class IStateProbe {
public:
    virtual ~IStateProbe() = default;
    virtual std::uint32_t ServiceState(const char* name) = 0;
    // -1 when the key cannot be opened.
    virtual int SubkeyCount(RegKey root, const char* path) = 0;
};

}  // namespace ql
