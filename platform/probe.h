// The companion reads service states and subkey counts through the
// platform's state probe, and one more fact only it needs: why a service's
// configuration cannot be read. Reads only.
#pragma once
#include "platform/state_probe.h"

namespace ql {

class IProbe : public IStateProbe {
public:
    // Why the service's configuration cannot be read with the rights the
    // engine asks for (5 access denied, 1060 not installed, ...); 0 when it
    // can be.
    virtual long ServiceConfigError(const char* name) = 0;
};

}  // namespace ql
