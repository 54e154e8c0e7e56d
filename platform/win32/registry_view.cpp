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

LONG DeleteKeyInViewA(RegKey parent, const char* subkey) {
    const REGSAM view = ViewAccess(parent);
    if (view != 0) {
        using DeleteEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
        static const auto deleteEx = Lookup<DeleteEx>("advapi32.dll", "RegDeleteKeyExA");
        if (deleteEx) return deleteEx(SystemKey(parent), subkey, view, 0);
    }
    return ::RegDeleteKeyA(SystemKey(parent), subkey);
}

LONG DeleteKeyInViewW(RegKey parent, const wchar_t* subkey) {
    const REGSAM view = ViewAccess(parent);
    if (view != 0) {
        using DeleteEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        static const auto deleteEx = Lookup<DeleteEx>("advapi32.dll", "RegDeleteKeyExW");
        if (deleteEx) return deleteEx(SystemKey(parent), subkey, view, 0);
    }
    return ::RegDeleteKeyW(SystemKey(parent), subkey);
}

std::wstring WideFromUtf8(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

std::string Utf8FromWide(const std::wstring& wide) {
    if (wide.empty()) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    }
    return out;
}

}  // namespace ql
