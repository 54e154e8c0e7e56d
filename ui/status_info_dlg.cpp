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
    m_stcHeadline.SetWindowText(win::LoadResString(IDS_STATUS_HEADLINE).c_str());
    m_stcTickText.SetWindowText(win::LoadResString(IDS_STATUS_TICK).c_str());
    m_stcExclaimText.SetWindowText(win::LoadResString(IDS_STATUS_EXCLAIM).c_str());
    return TRUE;
}
