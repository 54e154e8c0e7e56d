#include "platform/win32/win32_console.h"

#include <windows.h>

#include <vector>

#include "platform/win32/companion_entry.h"
#include "platform/win32/registry_view.h"

namespace ql {

namespace {

// Raw UTF-8 out: the code page is not converted.
constexpr unsigned kAsIs = 0xFFFFFFFFu;
// Older consoles fail on one very large WriteConsoleW.
constexpr std::size_t kConsoleChunk = 8192;

std::string WithCrlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

// A character the code page lacks becomes its plain replacement ('?'),
// never a look-alike: a fullwidth quotation mark must not print as '"' and
// close a quoted text early. (The UTF code pages take no flags.)
std::string Encode(const std::wstring& wide, unsigned codePage) {
    if (wide.empty()) return std::string();
    const DWORD flags = codePage == CP_UTF8 || codePage == CP_UTF7 ? 0 : WC_NO_BEST_FIT_CHARS;
    const int n = ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), &out[0], n, nullptr, nullptr);
    return out;
}

unsigned RedirectedTextCodePage() {
    const UINT cp = ::GetConsoleOutputCP();
    return cp != 0 ? cp : ::GetOEMCP();
}

// 0, or the code of the failed write. A missing handle is no failure: no
// one reads that stream.
long WriteTo(HANDLE h, const std::string& utf8, unsigned codePage) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE || utf8.empty()) return 0;
    const std::string text = WithCrlf(utf8);
    DWORD mode = 0;
    if (::GetConsoleMode(h, &mode)) {
        const std::wstring wide = WideFromUtf8(text);
        std::size_t done = 0;
        while (done < wide.size()) {
            std::size_t n = wide.size() - done < kConsoleChunk ? wide.size() - done : kConsoleChunk;
            // Keep a surrogate pair together.
            if (n < wide.size() - done && wide[done + n - 1] >= 0xD800 && wide[done + n - 1] <= 0xDBFF) --n;
            DWORD written = 0;
            if (!::WriteConsoleW(h, wide.data() + done, static_cast<DWORD>(n), &written, nullptr) || written == 0) {
                const DWORD e = ::GetLastError();
                return e != 0 ? static_cast<long>(e) : -1;
            }
            done += written;
        }
        return 0;
    }
    const std::string bytes = codePage == kAsIs ? text : Encode(WideFromUtf8(text), codePage);
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
            written == 0) {
            const DWORD e = ::GetLastError();
            return e != 0 ? static_cast<long>(e) : -1;
        }
        done += written;
    }
    return 0;
}

}  // namespace

namespace {

std::wstring Decode(UINT codePage, const std::string& text) {
    if (text.empty()) return std::wstring();
    const int n = ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

}  // namespace

std::string Utf8FromAnsi(const std::string& narrow) { return Utf8FromWide(Decode(CP_ACP, narrow)); }

void Win32Console::ToStdout(const std::string& utf8, unsigned codePage) {
    if (m_outFailure != 0) return;
    m_outFailure = WriteTo(::GetStdHandle(STD_OUTPUT_HANDLE), utf8, codePage);
}

void Win32Console::Out(const std::string& text) {
    ToStdout(Filtered(text), RedirectedTextCodePage());
}

void Win32Console::Err(const std::string& text) {
    // Standard error has no one to tell when it fails.
    WriteTo(::GetStdHandle(STD_ERROR_HANDLE), Filtered(text), RedirectedTextCodePage());
}

void Win32Console::OutDocument(const std::string& text, Document kind) {
    ToStdout(text, kind == Document::Json ? kAsIs : CP_ACP);
}

}  // namespace ql
