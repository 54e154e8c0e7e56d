// The application object: one global instance; WinMain hands it the
// instance and the command line and calls InitInstance. When InitInstance
// returns false the program ends without a message loop of its own.
#pragma once
#include <windows.h>

namespace win {

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    static CWinApp* Current();

    // The text after the program's name (see ql::SkipProgramName).
    const char* m_lpCmdLine = "";
    HINSTANCE m_hInstance = nullptr;

    virtual BOOL InitInstance() { return FALSE; }
    // Runs the program: InitInstance, then a message loop only if it asked.
    int Run(HINSTANCE instance, const char* commandLine);
};

// Loads the rich-edit control library once (riched20.dll, from the system
// folder), so that dialogs and panes can create rich-edit windows.
bool InitRichEdit();

}  // namespace win
