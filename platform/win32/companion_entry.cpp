#include "platform/win32/companion_entry.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/registry_view.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_backup_key.h"
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_gpo_files.h"
#include "platform/win32/win32_identity.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_probe.h"
#include "platform/win32/win32_records_folder.h"
#include "platform/win32/win32_restore_point.h"
#include "platform/win32/win32_rights.h"

namespace ql {

namespace {

// A tree label as the string table holds it (the table is UTF-16).
std::string Label(int id) {
    const wchar_t* text = nullptr;
    const int n = ::LoadStringW(::GetModuleHandleW(nullptr), static_cast<UINT>(id),
                                reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? Utf8FromWide(std::wstring(text, static_cast<std::size_t>(n))) : std::string();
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

int RunWin32Companion(int argc, wchar_t** argv, const CompanionEntry& entry) {
    ProtectLibrarySearch(LateLibraries::Console);
    InitAppTitleFromModule();
    Win32Console console(entry.consoleText);
    Win32Probe probe;
    Win32Files files;
    Win32BackupKey backupKey;
    Win32GpoFiles gpoFiles;
    Win32RestorePoint restorePoint;
    Win32RecordsFolder records;

    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8FromWide(argv[i]));

    CompanionSystem system;
    system.platform = Win32Platform();
    system.console = &console;
    system.probe = &probe;
    system.files = &files;
    system.backupKey = &backupKey;
    system.gpoFiles = &gpoFiles;
    system.restorePoint = &restorePoint;
    system.records = &records;
    system.identity = Win32Identity;
    system.labels = Label;
    system.lastError = [] { return static_cast<long>(::GetLastError()); };
    system.adminRights = HasAdministratorRights;
    system.version = FileVersion();
    return entry.command(args, system);
}

}  // namespace ql
