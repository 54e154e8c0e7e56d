// Program entry: the real platform, the application's title, then the one
// application object runs.
#include <windows.h>

#include "app/command_line.h"
#include "app/tweak_app.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_platform.h"

CTweakApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Before user32 and gdi32, which are loaded on their first call and load
    // others by name in turn.
    ql::ProtectLibrarySearch(ql::LateLibraries::Windows);
    ql::CurrentPlatform() = ql::Win32Platform();
    ql::InitAppTitleFromModule();
    return theApp.Run(ql::SkipProgramName(::GetCommandLineA()));
}
