// quietlynx-cli.exe: the engine and catalog of quietlynx.exe behind a console
// command line, for administrators. No window, no message box.
#include <windows.h>

#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/stderr_prompts.h"
#include "cli/win32_console.h"
#include "cli/win32_exact_registry.h"
#include "cli/win32_files.h"
#include "cli/win32_gpo_files.h"
#include "cli/win32_identity.h"
#include "cli/win32_probe.h"
#include "platform/win32/win32_platform.h"
#include "win/res_string.h"

// The wide entry (-municode): the C runtime hands over the arguments as the
// command line holds them, so that a file name reaches the file system as
// typed and not as the ANSI code page spells it.
int wmain(int argc, wchar_t** argv) {
    ql::InitAppTitleFromModule();
    qlcli::Win32Console console;
    qlcli::StderrPrompts prompts(console);
    qlcli::Win32Probe probe;
    qlcli::Win32ExactRegistry exact;
    qlcli::Win32Files files;
    qlcli::Win32GpoFiles gpoFiles;

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(qlcli::Utf8FromWide(argv[i]));

    qlcli::CliEnv env;
    env.platform = ql::Win32Platform();
    env.platform.prompts = &prompts;
    env.console = &console;
    env.probe = &probe;
    env.exact = &exact;
    env.files = &files;
    env.gpoFiles = &gpoFiles;
    env.identity = qlcli::Win32Identity;
    env.labels = [](int id) { return win::LoadResString(static_cast<UINT>(id)); };
    env.lastError = [] { return static_cast<long>(::GetLastError()); };
    return qlcli::RunCli(args, env);
}
