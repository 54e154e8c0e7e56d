// The GetTickCount64 stand-in that keeps our executables loadable on Windows
// XP: its widening of the 32-bit count, and (for Windows) that a call through
// the import reaches it and tells the time.
#include <gtest/gtest.h>

#include "platform/win32/xp_tick_count.h"

#ifdef _WIN32
#include <windows.h>
extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64(void);
#endif

using ql::TickWidener;

TEST(TickWidener, CountsEveryWrapOfTheThirtyTwoBitCount) {
    TickWidener w;
    EXPECT_EQ(5u, w.Widen(5));
    EXPECT_EQ(0xFFFFFFF0ull, w.Widen(0xFFFFFFF0u));
    EXPECT_EQ((1ull << 32) | 0x10, w.Widen(0x10));
    EXPECT_EQ((1ull << 32) | 0x20, w.Widen(0x20));  // no wrap without going back
    EXPECT_EQ((2ull << 32) | 0x01, w.Widen(0x01));
}

TEST(TickWidener, EqualReadingsAreNoWrap) {
    TickWidener w;
    EXPECT_EQ(7u, w.Widen(7));
    EXPECT_EQ(7u, w.Widen(7));
}

#ifdef _WIN32
TEST(TickCount64, CallThroughTheImportTellsTheTickCount) {
    const DWORD before = GetTickCount();
    const ULONGLONG through = GetTickCount64();
    const ULONGLONG direct = ql::TickCount64();
    const DWORD after = GetTickCount();
    EXPECT_LE(static_cast<DWORD>(through) - before, after - before + 16);
    EXPECT_LE(through, direct);
    EXPECT_LT(direct - through, 1000u);
}
#endif
