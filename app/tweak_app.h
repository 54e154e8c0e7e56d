// The application object: decides once, at start, between the main dialog
// and command-line mode, and ends after that one pass.
#pragma once
#include "win/app.h"

class CTweakApp : public win::CWinApp {
public:
    CTweakApp() = default;
    BOOL InitInstance() override;
};
