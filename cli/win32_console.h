// Standard output and error of a Windows console program. On a console the
// Windows-1252 text is written as wide characters, so that umlauts show
// whatever the console's code page; redirected output gets the bytes as they
// are, with CRLF line ends.
#pragma once
#include "cli/console.h"

namespace qlcli {

class Win32Console : public IConsole {
public:
    void Out(const std::string& text) override;
    void Err(const std::string& text) override;
};

}  // namespace qlcli
