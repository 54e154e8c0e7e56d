// Windows XP has no GetTickCount64, but the MinGW thread library that the C++
// runtime brings along imports it, which would keep the program from starting
// there. xp_tick_count.cpp supplies that import itself: the real function
// where kernel32 has one, otherwise the 32-bit count widened here.
#pragma once
#include <cstdint>

namespace ql {

// A 64-bit tick count from successive 32-bit readings: a reading below the
// previous one means the 32-bit count wrapped (every 49.7 days). The program
// has one thread; the widening is not meant to be shared between threads.
class TickWidener {
public:
    std::uint64_t Widen(std::uint32_t now) {
        if (now < m_last) ++m_wraps;
        m_last = now;
        return (static_cast<std::uint64_t>(m_wraps) << 32) | now;
    }

private:
    std::uint32_t m_last = 0;
    std::uint32_t m_wraps = 0;
};

// What the import slot of GetTickCount64 calls.
std::uint64_t TickCount64();

}  // namespace ql
