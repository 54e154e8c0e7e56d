// The loader behind the program's delay-load stubs for user32.dll and
// gdi32.dll (cmake/delayed_imports.cmake). A stub's first call lands here:
// the library is loaded from the system folder by its full path, never by
// its bare name, the function is looked up by name, and the stub's slot is
// set to it, so that every later call goes there directly.
#include <windows.h>

#include "platform/win32/system_libraries.h"

namespace {

// One entry of the delay-load descriptor table as dlltool lays it out:
// every field after the attributes is an offset from the image's base.
struct DelayDescriptor {
    DWORD attributes;
    DWORD dllName;
    DWORD moduleHandle;  // where the loaded library's handle is kept
    DWORD slots;         // the stubs' slots, in the order of the names
    DWORD names;         // hint/name entries (or ordinals)
    DWORD boundSlots;
    DWORD unloadSlots;
    DWORD timeStamp;
};

// What the usual delay-load helpers raise for a library or a function that
// cannot be found. Both end the program: there is nothing to call instead.
constexpr DWORD kLibraryNotFound = 0xC06D007E;
constexpr DWORD kFunctionNotFound = 0xC06D007F;

}  // namespace

extern "C" {

extern IMAGE_DOS_HEADER __ImageBase;

// Two threads that both make a library's first call load it twice; it then
// has one reference more, which is harmless: it stays until the end anyway.
FARPROC WINAPI __delayLoadHelper2(const DelayDescriptor* table, FARPROC* slot) {
    const auto base = reinterpret_cast<const BYTE*>(&__ImageBase);
    auto* const module = reinterpret_cast<HMODULE*>(const_cast<BYTE*>(base) + table->moduleHandle);
    if (!*module) {
        const HMODULE loaded = ql::LoadSystemLibrary(reinterpret_cast<const char*>(base + table->dllName));
        if (!loaded) ::RaiseException(kLibraryNotFound, EXCEPTION_NONCONTINUABLE, 0, nullptr);
        *module = loaded;
    }
    const auto index = slot - reinterpret_cast<const FARPROC*>(base + table->slots);
    const DWORD entry = reinterpret_cast<const DWORD*>(base + table->names)[index];
    const char* const name = IMAGE_SNAP_BY_ORDINAL32(entry)
                                 ? MAKEINTRESOURCEA(IMAGE_ORDINAL32(entry))
                                 : reinterpret_cast<const char*>(base + entry + 2);  // past the hint
    const FARPROC function = ::GetProcAddress(*module, name);
    if (!function) ::RaiseException(kFunctionNotFound, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    *slot = function;
    return function;
}

// The closing, all-zero entry of the descriptor table. dlltool puts each
// library's descriptor in section .text$2; the linker sorts .text$ sections
// by name, so this one, .text$2z, follows the last of them directly.
// scripts/set_delay_directory.py checks that it does before it points the
// image's delay-load directory at the table.
extern const unsigned char ql_delayed_table_end[32];
__attribute__((section(".text$2z"), used, aligned(4))) const unsigned char ql_delayed_table_end[32] = {};

}  // extern "C"
