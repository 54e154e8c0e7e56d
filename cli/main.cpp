// quietlynx-cli.exe: the engine and catalog of quietlynx.exe behind a console
// command line, for administrators. No window, no message box.
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/stderr_prompts.h"
#include "formats/text.h"
#include "platform/win32/win32_backup_key.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_exact_registry.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_gpo_files.h"
#include "platform/win32/win32_identity.h"
#include "platform/win32/win32_probe.h"
#include "platform/win32/win32_rights.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_platform.h"

namespace {

// A tree label as the string table holds it (the table is UTF-16).
std::string Label(int id) {
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? qlcli::Utf8FromWide(std::wstring(text, static_cast<std::size_t>(n))) : std::string();
}

// "3.4.1.0" from the program's own version resource. Read from the loaded
// image: the version library is not one the system always takes from its
// own folder, and this is all the companion needs of it.
std::string FileVersion() {
    const HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(self, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(16));  // RT_VERSION
    if (!res) return std::string();
    const DWORD size = ::SizeofResource(self, res);
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(self, res)));
    if (!data) return std::string();
    // The fixed part starts with its signature on a 32-bit boundary after the
    // block's header and key.
    for (DWORD at = 0; at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        VS_FIXEDFILEINFO info;
        std::memcpy(&info, data + at, sizeof info);
        if (info.dwSignature != 0xFEEF04BD) continue;
        return std::to_string(HIWORD(info.dwFileVersionMS)) + "." + std::to_string(LOWORD(info.dwFileVersionMS)) +
               "." + std::to_string(HIWORD(info.dwFileVersionLS)) + "." +
               std::to_string(LOWORD(info.dwFileVersionLS));
    }
    return std::string();
}

}  // namespace

// The wide entry (-municode): the C runtime hands over the arguments as the
// command line holds them, so that a file name reaches the file system as
// typed and not as the ANSI code page spells it.
int wmain(int argc, wchar_t** argv) {
    ql::UseSystemFolderForLibraries();
    ql::InitAppTitleFromModule();
    qlcli::SetSystemDecoder(qlcli::Utf8FromAnsi);
    qlcli::Win32Console console;
    qlcli::StderrPrompts prompts(console);
    qlcli::Win32Probe probe;
    qlcli::Win32ExactRegistry exact;
    qlcli::Win32Files files;
    qlcli::Win32BackupKey backupKey;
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
    env.backupKey = &backupKey;
    env.gpoFiles = &gpoFiles;
    env.identity = qlcli::Win32Identity;
    env.labels = Label;
    env.lastError = [] { return static_cast<long>(::GetLastError()); };
    env.adminRights = qlcli::HasAdministratorRights;
    env.version = FileVersion();
    return qlcli::RunCli(args, env);
}
