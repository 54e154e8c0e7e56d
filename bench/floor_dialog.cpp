// The floor for a Wine process with a window: shows an empty dialog of the
// main dialog's size, style and font, and nothing else (no resources, no
// common controls, no registry). Closing it ends the program.
// For the start-up breakdown only, it can first load what the program must
// load before its dialog (the bench builds it a second time with the
// program's manifest, so that this is version 6 of the common controls):
//   --common-controls  InitCommonControls
//   --rich-edit        riched20.dll from the system folder, as the program
//                      loads it for the description pane
#include <windows.h>

#include <cstring>

namespace {

const wchar_t kTitle[] = L"Quietlynx floor";
const wchar_t kFont[] = L"MS Sans Serif";

// Appends a NUL-terminated wide text to the template.
WORD* PutText(WORD* out, const wchar_t* text) {
    do {
        *out++ = static_cast<WORD>(*text);
    } while (*text++);
    return out;
}

INT_PTR CALLBACK FloorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) EndDialog(dialog, 0);
            return TRUE;
        case WM_CLOSE:
            EndDialog(dialog, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    // Loaded by hand: an import would load the library into the plain floor too.
    if (std::strstr(commandLine, "--common-controls")) {
        typedef void(WINAPI * InitFn)();
        if (HMODULE comctl = LoadLibraryA("comctl32.dll")) {
            if (FARPROC init = GetProcAddress(comctl, "InitCommonControls")) {
                reinterpret_cast<InitFn>(reinterpret_cast<void*>(init))();
            }
        }
    }
    if (std::strstr(commandLine, "--rich-edit")) {
        char path[MAX_PATH + 16] = {};
        const UINT n = GetSystemDirectoryA(path, MAX_PATH);
        if (n > 0 && n < MAX_PATH) {
            lstrcatA(path, "\\riched20.dll");
            LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        }
    }
    // The template's layout: header (18 bytes), menu, class, title, point
    // size, font name; DWORD-aligned as a whole.
    static DWORD storage[256];
    WORD* out = reinterpret_cast<WORD*>(storage);
    const DWORD style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                        DS_CENTER | DS_SETFONT;
    const DWORD exStyle = WS_EX_APPWINDOW;
    *out++ = LOWORD(style);
    *out++ = HIWORD(style);
    *out++ = LOWORD(exStyle);
    *out++ = HIWORD(exStyle);
    *out++ = 0;    // no controls
    *out++ = 0;    // x
    *out++ = 0;    // y
    *out++ = 286;  // cx
    *out++ = 249;  // cy
    *out++ = 0;    // no menu
    *out++ = 0;    // the standard dialog class
    out = PutText(out, kTitle);
    *out++ = 8;    // point size
    PutText(out, kFont);
    DialogBoxIndirectParamW(instance, reinterpret_cast<DLGTEMPLATE*>(storage), nullptr, FloorProc, 0);
    return 0;
}
