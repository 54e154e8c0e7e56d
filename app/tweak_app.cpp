#include "app/tweak_app.h"

#include "app/command_line.h"
#include "engine/tweak_engine.h"
#include "ui/main_dlg.h"
#include "win/app.h"

BOOL CTweakApp::InitInstance() {
    // There are no ActiveX controls and no 3D-control library to set up on
    // the systems we run on.

    // Constructed in both modes; in command-line mode it is never shown.
    win::CModalDialog<CMainDlg> dlg(nullptr);
    if (m_lpCmdLine[0] != '\0') {
        CTweakEngine engine;
        ql::RunCommandLineMode(m_lpCmdLine, engine);
    } else {
        // The description pane is a rich-edit control: its library must be
        // there before the dialog is created, and only the dialog needs it.
        win::InitRichEdit();
        dlg.DoModal();
    }
    // Returning false ends the program without a message loop.
    return FALSE;
}
