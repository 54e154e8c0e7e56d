// The notice shown before the status check: it explains the two marks the
// check puts on the tree's items. It does nothing but being read and closed.
#pragma once
#include <windows.h>

#include "win/controls.h"
#include "win/dialog.h"

class CStatusInfoDlg : public win::CDialog {
public:
    explicit CStatusInfoDlg(HWND parent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange() override;

    win::CStatic m_stcTickText;
    win::CStatic m_stcExclaimText;
    win::CStatic m_stcHeadline;
};
