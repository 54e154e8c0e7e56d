// The companion shows no window: a message the engine would show in a box
// is printed on standard error instead, and answered as a person who is not
// there would (OK, Cancel, No).
#pragma once
#include "platform/companion_names.h"
#include "platform/prompts.h"

namespace qlcli {

class StderrPrompts : public ql::IPrompts {
public:
    explicit StderrPrompts(IConsole& console) : m_console(console) {}
    int Show(std::uintptr_t owner, const char* text, const char* caption, std::uint32_t type) override;

private:
    IConsole& m_console;
};

}  // namespace qlcli
