#include <windows.h>
#include <shlwapi.h>

#include "platform/win32/registry_view.h"
#include "platform/win32/win32_platform.h"
#include "tests/support/backend.h"

namespace qltest {

bool IsRealBackend() { return true; }

ql::IRegistry& ContractRegistry() {
    static ql::Win32Registry reg;
    return reg;
}

std::string NewScratchKey() {
    static int n = 0;
    std::string path = "Software\\QuietlynxTest\\" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount()) + "-" + std::to_string(++n);
    SHDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    HKEY h = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                    nullptr);
    if (h) RegCloseKey(h);
    return path;
}

void RemoveScratchKey(const std::string& path) { SHDeleteKeyA(HKEY_CURRENT_USER, path.c_str()); }

std::vector<ViewBackend> ViewBackends() {
    return {{ql::RunsUnderWow64() ? "Wine, 64-bit prefix" : "Wine, 32-bit prefix", &ContractRegistry(),
             ql::RunsUnderWow64()}};
}

}  // namespace qltest
