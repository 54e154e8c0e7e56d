// quietlynx-cli.exe: the engine and catalog of quietlynx.exe behind a console
// command line, for administrators. No window, no message box.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/stderr_prompts.h"
#include "cli/win32_console.h"
#include "cli/win32_probe.h"
#include "platform/win32/win32_platform.h"
#include "win/controls.h"

int main(int argc, char** argv) {
    ql::InitAppTitleFromModule();
    qlcli::Win32Console console;
    qlcli::StderrPrompts prompts(console);
    qlcli::Win32Probe probe;

    qlcli::CliEnv env;
    env.platform = ql::Win32Platform();
    env.platform.prompts = &prompts;
    env.console = &console;
    env.probe = &probe;
    env.labels = [](int id) { return win::LoadResString(static_cast<UINT>(id)); };
    env.lastError = [] { return static_cast<long>(::GetLastError()); };
    return qlcli::RunCli(std::vector<std::string>(argv + 1, argv + argc), env);
}
