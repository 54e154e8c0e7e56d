#include "ui/status_info_dlg.h"

#include "res/resource.h"

CStatusInfoDlg::CStatusInfoDlg(HWND parent) : win::CDialog(IDD_STATUS_INFO, parent) {}

void CStatusInfoDlg::DoDataExchange() {
    DDX_Control(IDC_STATUS_TICK_TEXT, m_stcTickText);
    DDX_Control(IDC_STATUS_EXCLAIM_TEXT, m_stcExclaimText);
    DDX_Control(IDC_STATUS_HEADLINE, m_stcHeadline);
}

BOOL CStatusInfoDlg::OnInitDialog() {
    win::CDialog::OnInitDialog();
    m_stcHeadline.SetWindowText(
        "Jetzt wird der Status der einzelnen Einstellungen in deinem System gepr\xFC" "ft.");
    m_stcTickText.SetWindowText("Bedeutet: Diese Funktion ist bereits deaktiviert.");
    m_stcExclaimText.SetWindowText(
        "Bedeutet: Diese Funktion ist noch nicht deaktiviert und wird ausgew\xE4hlt. Sie kann aber "
        "abgew\xE4hlt werden.");
    return TRUE;
}
