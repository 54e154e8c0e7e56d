// Where the companion's output goes: standard output for what a command
// produces (status, plan, the registry file), standard error for reports
// and messages. Texts use '\n' line ends and Windows-1252 bytes.
#pragma once
#include <string>

namespace qlcli {

class IConsole {
public:
    virtual ~IConsole() = default;
    virtual void Out(const std::string& text) = 0;
    virtual void Err(const std::string& text) = 0;
};

}  // namespace qlcli
