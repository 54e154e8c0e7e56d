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

std::vector<ViewBackend> ViewBackends() {
    static ql::MemoryRegistry oneView;
    static ql::MemoryRegistry twoViews;
    twoViews.SetWow64(true);
    // The keys the rows write below, as every Windows has them.
    for (ql::MemoryRegistry* reg : {&oneView, &twoViews}) {
        for (const char* path : {"SOFTWARE\\Microsoft", "SOFTWARE\\Wow6432Node\\Microsoft", "SOFTWARE\\Policies",
                                 "SOFTWARE\\Wow6432Node\\Policies", "SOFTWARE\\Classes\\CLSID",
                                 "SOFTWARE\\Classes\\Wow6432Node\\CLSID", "SYSTEM\\CurrentControlSet\\Control",
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                                 "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion"}) {
            reg->CreatePath(ql::kLocalMachine, path);
        }
        reg->CreatePath(ql::kClassesRoot, "CLSID");
        reg->CreatePath(ql::kClassesRoot, "Wow6432Node\\CLSID");
        reg->CreatePath(ql::kCurrentUser, "Software\\Classes\\CLSID");
    }
    return {{"one view", &oneView, false}, {"64-bit system", &twoViews, true}};
}

}  // namespace qltest
