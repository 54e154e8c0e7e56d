#include "platform/memory/memory_registry.h"
#include "tests/support/backend.h"

namespace qltest {

static ql::MemoryRegistry& Store() {
    static ql::MemoryRegistry reg;
    return reg;
}

bool IsRealBackend() { return false; }
ql::IRegistry& ContractRegistry() { return Store(); }

std::string NewScratchKey() {
    static int n = 0;
    std::string path = "Software\\QuietlynxTest\\" + std::to_string(++n);
    Store().CreatePath(ql::kCurrentUser, path);
    return path;
}

void RemoveScratchKey(const std::string&) {}

}  // namespace qltest
