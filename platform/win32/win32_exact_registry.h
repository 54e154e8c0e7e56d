// The exact registry over the wide calls of ADVAPI32 (the platform's Win32
// registry backend).
#pragma once
#include "cli/exact_registry.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/win32_platform.h"

namespace qlcli {

class Win32ExactRegistry : public IExactRegistry {
public:
    Win32ExactRegistry() : IExactRegistry(Backend()) {}

private:
    static ql::Win32Registry& Backend() {
        static ql::Win32Registry registry;
        return registry;
    }
};

using ql::Utf8FromWide;
using ql::WideFromUtf8;

}  // namespace qlcli
