#include "win/res_string.h"

#include <vector>

namespace win {

HINSTANCE ModuleInstance() {
    static const HINSTANCE instance = ::GetModuleHandleA(nullptr);
    return instance;
}

std::string LoadResString(UINT id) {
    // Strings live in blocks of 16; the block's resource gives the exact
    // length, so no text is cut at a fixed buffer size.
    const HINSTANCE inst = ModuleInstance();
    HRSRC res = ::FindResourceA(inst, MAKEINTRESOURCEA((id >> 4) + 1), MAKEINTRESOURCEA(6));
    if (!res) return std::string();
    HGLOBAL mem = ::LoadResource(inst, res);
    const auto* p = static_cast<const WCHAR*>(::LockResource(mem));
    if (!p) return std::string();
    for (UINT i = 0; i < (id & 15); ++i) p += 1 + *p;
    const int len = *p;
    if (len == 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(len) * 2 + 1, 0);
    const int n = ::WideCharToMultiByte(1252, 0, p + 1, len, buf.data(), static_cast<int>(buf.size()),
                                        nullptr, nullptr);
    return std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace win
