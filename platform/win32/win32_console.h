// Standard output and error of a Windows console program. On a console the
// UTF-8 text is written as wide characters, so every character shows
// whatever the console's code page; redirected, text is encoded in the
// console's output code page (the OEM code page when there is no console),
// as the system's own console tools do, and documents keep their own
// encoding. Line ends are CRLF.
#pragma once
#include "platform/console.h"

namespace ql {

class Win32Console : public IConsole {
public:
    // What every text line passes through before it is written (documents
    // do not): the caller's last guard against control characters.
    using TextFilter = std::string (*)(const std::string& utf8);
    explicit Win32Console(TextFilter filter = nullptr) : m_filter(filter) {}

    void Out(const std::string& text) override;
    void Err(const std::string& text) override;
    void OutDocument(const std::string& text, Document kind) override;
    long OutFailure() const override { return m_outFailure; }

private:
    void ToStdout(const std::string& utf8, unsigned codePage);
    std::string Filtered(const std::string& text) const { return m_filter ? m_filter(text) : text; }

    TextFilter m_filter;

    long m_outFailure = 0;
};

}  // namespace ql
