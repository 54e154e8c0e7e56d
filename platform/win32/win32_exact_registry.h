// The exact registry over the wide calls of ADVAPI32 (the platform's Win32
// registry backend).
#pragma once
#include "platform/exact_registry.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/win32_platform.h"

namespace ql {

class Win32ExactRegistry : public IExactRegistry {
public:
    Win32ExactRegistry() : IExactRegistry(Backend()) {}

private:
    static Win32Registry& Backend() {
        static Win32Registry registry;
        return registry;
    }
};

}  // namespace ql
