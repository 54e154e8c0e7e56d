#include "cli/win32_console.h"

#include <windows.h>

#include <vector>

namespace qlcli {

namespace {

constexpr UINT kWestern = 1252;

std::string WithCrlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

void Write(DWORD which, const std::string& text) {
    HANDLE h = ::GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE || text.empty()) return;
    const std::string bytes = WithCrlf(text);
    DWORD mode = 0;
    if (::GetConsoleMode(h, &mode)) {
        const int n = ::MultiByteToWideChar(kWestern, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
        std::vector<wchar_t> wide(static_cast<std::size_t>(n > 0 ? n : 1));
        ::MultiByteToWideChar(kWestern, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), n);
        DWORD written = 0;
        ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(n), &written, nullptr);
        return;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0) {
            return;
        }
        done += written;
    }
}

}  // namespace

void Win32Console::Out(const std::string& text) { Write(STD_OUTPUT_HANDLE, text); }
void Win32Console::Err(const std::string& text) { Write(STD_ERROR_HANDLE, text); }

}  // namespace qlcli
