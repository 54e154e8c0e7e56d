#include "win/app.h"

#include "platform/win32/system_libraries.h"

namespace win {

int CWinApp::Run(const char* commandLine) {
    m_lpCmdLine = commandLine ? commandLine : "";
    if (!InitInstance()) return 0;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

bool InitRichEdit() { return ql::LoadRichEditLibrary(); }

}  // namespace win
