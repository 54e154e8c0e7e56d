// A text read from the registry into a zeroed buffer of capacity bytes counts
// as whole when the read fit, is not empty, and ends within the buffer (the
// zero filler ends a shorter text). Anything else is not a path to use.
#pragma once
#include <cstdint>
#include <cstring>

namespace ql {

inline bool HoldsWholeText(const char* buffer, std::uint32_t size, std::uint32_t capacity) {
    if (size > capacity || buffer[0] == 0) return false;
    return size < capacity || std::memchr(buffer, 0, capacity) != nullptr;
}

}  // namespace ql
