// quietlynx-cli.exe: the engine and catalog of quietlynx.exe behind a console
// command line, for administrators. No window, no message box.
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/stderr_prompts.h"
#include "cli/formats/text.h"
#include "platform/win32/companion_entry.h"

namespace {

// The engine's prompts print on standard error.
int Command(const std::vector<std::string>& args, ql::CompanionSystem& system) {
    qlcli::SetSystemDecoder(ql::Utf8FromAnsi);
    qlcli::StderrPrompts prompts(*system.console);
    system.platform.prompts = &prompts;
    return qlcli::RunCli(args, system);
}

}  // namespace

// The wide entry (-municode): the C runtime hands over the arguments as the
// command line holds them, so that a file name reaches the file system as
// typed and not as the ANSI code page spells it.
int wmain(int argc, wchar_t** argv) {
    ql::CompanionEntry entry;
    entry.command = Command;
    entry.consoleText = qlcli::EscapeControlsKeepingLines;
    return ql::RunWin32Companion(argc, argv, entry);
}
