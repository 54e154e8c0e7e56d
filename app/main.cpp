// Program entry: the real platform, the application's title, then the one
// application object runs.
#include <windows.h>

#include "app/command_line.h"
#include "app/tweak_app.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_platform.h"

CTweakApp theApp;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ql::UseSystemFolderForLibraries();
    ql::CurrentPlatform() = ql::Win32Platform();
    ql::InitAppTitleFromModule();
    return theApp.Run(ql::SkipProgramName(::GetCommandLineA()));
}
