// The about box: a free text about the program above a legend of the five
// marks the option tree's items can carry.
#pragma once
#include <windows.h>

#include <string>

#include "win/controls.h"
#include "win/dialog.h"

// The about text as a format with exactly one "%s", at its very start.
std::string AboutTextFormat();
// The about text with the caption string in place of its "%s".
std::string FormatAboutText(const char* caption);

class CAboutDlg : public win::CDialog {
public:
    explicit CAboutDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;

    win::CStatic m_stcAboutText;
};
