// The user-prompt seam: every message box of the program goes through here,
// so that a test can read the text and give the answer.
#pragma once
#include <cstdint>
#include <string>

namespace ql {

constexpr std::uint32_t kMbOk = 0x0;
constexpr std::uint32_t kMbOkCancel = 0x1;
constexpr std::uint32_t kMbYesNo = 0x4;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // MessageBoxA(owner, text, caption, type); returns the button pressed.
    virtual int Show(std::uintptr_t owner, const char* text, const char* caption,
                           std::uint32_t type) = 0;
};

}  // namespace ql
