// Which access flag a call needs to reach the view its root asks for. Only a
// 32-bit process on 64-bit Windows (WOW64) has two views; everywhere else no
// flag is added, so that the calls stay exactly as they were.
#pragma once
#include <windows.h>

#include "platform/registry.h"

namespace ql {

// Whether the process runs under WOW64. Asked once, by IsWow64Process looked
// up at run time (the function is not there on every system the program
// runs on).
bool RunsUnderWow64();

// The KEY_WOW64_* flag for a call starting at key, or 0.
inline REGSAM ViewAccess(RegKey key) {
    const RegView view = ViewOf(key);
    if (view == RegView::Default || !RunsUnderWow64()) return 0;
    return static_cast<REGSAM>(view);
}

// The HKEY to hand the system for key: a root without its view mark.
inline HKEY SystemKey(RegKey key) { return reinterpret_cast<HKEY>(PlainRoot(key)); }

// RegDeleteKeyEx*(parent, subkey, view, 0) where view is a flag (the call is
// there wherever WOW64 is), RegDeleteKey*(parent, subkey) otherwise.
LONG DeleteKeyInViewA(RegKey parent, const char* subkey, REGSAM view);
LONG DeleteKeyInViewW(RegKey parent, const wchar_t* subkey, REGSAM view);

// UTF-8 <-> the wide strings of the platform.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);
// The same without std::wstring, for code that quietlynx.exe links: the
// library's wide string instantiations alone are 35 KB of its size budget.
// WideZ's text ends with a terminating zero.
std::vector<wchar_t> WideZ(const std::string& utf8);
std::string Utf8FromWide(const wchar_t* wide, std::size_t length);

}  // namespace ql
