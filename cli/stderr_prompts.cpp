#include "cli/stderr_prompts.h"

#include "cli/formats/reg_text.h"

namespace qlcli {

int StderrPrompts::Show(std::uintptr_t, const char* text, const char*, std::uint32_t type) {
    // The engine's messages are the program's own Windows-1252 texts.
    m_console.Err(Utf8From1252(text ? text : "") + "\n");
    switch (type & 0xF) {
        case ql::kMbOkCancel: return ql::kIdCancel;
        case ql::kMbYesNo: return ql::kIdNo;
        default: return ql::kIdOk;
    }
}

}  // namespace qlcli
