#include "platform/win32/registry_view.h"

#include <string>

namespace ql {

namespace {

template <typename Fn>
Fn Lookup(const char* module, const char* name) {
    const HMODULE m = ::GetModuleHandleA(module);
    return m ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(m, name))) : nullptr;
}

bool AskWow64() {
    using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = Lookup<IsWow64>("kernel32.dll", "IsWow64Process");
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(::GetCurrentProcess(), &wow64) && wow64;
}

}  // namespace

bool RunsUnderWow64() {
    static const bool wow64 = AskWow64();
    return wow64;
}

LONG DeleteKeyInViewA(RegKey parent, const char* subkey, REGSAM view) {
    if (view != 0) {
        using DeleteEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
        static const auto deleteEx = Lookup<DeleteEx>("advapi32.dll", "RegDeleteKeyExA");
        if (deleteEx) return deleteEx(SystemKey(parent), subkey, view, 0);
    }
    return ::RegDeleteKeyA(SystemKey(parent), subkey);
}

LONG DeleteKeyInViewW(RegKey parent, const wchar_t* subkey, REGSAM view) {
    if (view != 0) {
        using DeleteEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        static const auto deleteEx = Lookup<DeleteEx>("advapi32.dll", "RegDeleteKeyExW");
        if (deleteEx) return deleteEx(SystemKey(parent), subkey, view, 0);
    }
    return ::RegDeleteKeyW(SystemKey(parent), subkey);
}

std::vector<wchar_t> WideZ(const std::string& utf8) {
    std::vector<wchar_t> out(1, L'\0');
    if (utf8.empty()) return out;
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0) return out;
    out.assign(static_cast<std::size_t>(n) + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Utf8FromWide(const wchar_t* wide, std::size_t length) {
    if (length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace ql
