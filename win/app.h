// The application object: one global instance; WinMain hands it the
// command line and calls InitInstance. When InitInstance
// returns false the program ends without a message loop of its own.
#pragma once
#include <windows.h>

namespace win {

class CWinApp {
public:
    CWinApp() = default;
    virtual ~CWinApp() = default;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // The text after the program's name (see ql::SkipProgramName).
    const char* m_lpCmdLine = "";

    virtual BOOL InitInstance() { return FALSE; }
    // Runs the program: InitInstance, then a message loop only if it asked.
    int Run(const char* commandLine);
};

// Loads the rich-edit control library once (riched20.dll, from the system
// folder), so that dialogs and panes can create rich-edit windows.
bool InitRichEdit();

}  // namespace win
