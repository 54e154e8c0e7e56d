#include "cli/stderr_prompts.h"

namespace qlcli {

int StderrPrompts::Show(std::uintptr_t, const char* text, const char*, std::uint32_t type) {
    m_console.Err(std::string(text ? text : "") + "\n");
    switch (type & 0xF) {
        case ql::kMbOkCancel: return ql::kIdCancel;
        case ql::kMbYesNo: return ql::kIdNo;
        default: return ql::kIdOk;
    }
}

}  // namespace qlcli
