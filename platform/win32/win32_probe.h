// The probe over the real service manager and registry.
#pragma once
#include "platform/probe.h"

namespace ql {

class Win32Probe : public IProbe {
public:
    std::uint32_t ServiceState(const char* name) override;
    long ServiceConfigError(const char* name) override;
    int SubkeyCount(ql::RegKey root, const char* path) override;
};

}  // namespace ql
