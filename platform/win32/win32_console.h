// Standard output and error of a Windows console program. On a console the
// UTF-8 text is written as wide characters, so every character shows
// whatever the console's code page; redirected, text is encoded in the
// console's output code page (the OEM code page when there is no console),
// as the system's own console tools do, and documents keep their own
// encoding. Line ends are CRLF.
#pragma once
#include "platform/console.h"

namespace qlcli {

class Win32Console : public IConsole {
public:
    void Out(const std::string& text) override;
    void Err(const std::string& text) override;
    void OutDocument(const std::string& text, Document kind) override;
    long OutFailure() const override { return m_outFailure; }

private:
    void ToStdout(const std::string& utf8, unsigned codePage);

    long m_outFailure = 0;
};

// The system's ANSI code page to UTF-8, for SetSystemDecoder.
std::string Utf8FromAnsi(const std::string& narrow);

}  // namespace qlcli
