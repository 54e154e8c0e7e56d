// The import slot of GetTickCount64, defined here so that no executable of
// ours needs kernel32 to export it (Windows XP does not). Linked into every
// executable by the -u option in platform/CMakeLists.txt, ahead of the import
// library that would otherwise supply the slot.
#include "platform/win32/xp_tick_count.h"

#include <windows.h>

namespace {

typedef ULONGLONG(WINAPI* TickCount64Fn)();

ULONGLONG WINAPI TickCount64Slot() { return ql::TickCount64(); }

}  // namespace

namespace ql {

std::uint64_t TickCount64() {
    // Looked up on every call: no static to guard, and the callers (timed
    // waits of the thread library) are rare.
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const TickCount64Fn real =
        kernel ? reinterpret_cast<TickCount64Fn>(
                     reinterpret_cast<void*>(GetProcAddress(kernel, "GetTickCount64")))
               : nullptr;
    if (real) return real();
    static TickWidener widener;
    return widener.Widen(GetTickCount());
}

}  // namespace ql

// The name the thread library's dllimport call goes through.
extern "C" {
extern void* const ql_GetTickCount64_slot __asm__("__imp__GetTickCount64@0");
void* const ql_GetTickCount64_slot = reinterpret_cast<void*>(&TickCount64Slot);
}
