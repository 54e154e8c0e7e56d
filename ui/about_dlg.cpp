#include "ui/about_dlg.h"

#include "res/resource.h"
#include "ui/app_strings.h"

std::string AboutTextFormat() {
    // Built by concatenation: the addresses are settings and must not be
    // read as format directives.
    return win::LoadResString(IDS_ABOUT_TEXT) + ql::AuthorMailAddress +
           win::LoadResString(IDS_ABOUT_HOMEPAGE) + ql::HomepageUrl +
           win::LoadResString(IDS_ABOUT_TEXT_END);
}

std::string FormatAboutText(const char* caption) {
    // The format's one "%s" is its first two characters; nothing else in
    // it is a directive, so the caption simply takes their place.
    const std::string format = AboutTextFormat();
    return std::string(caption ? caption : "") + format.substr(2);
}

CAboutDlg::CAboutDlg(HWND parent) : win::CDialog(IDD_ABOUT, parent) {}

void CAboutDlg::DoDataExchange() { DDX_Control(IDC_ABOUT_TEXT, m_stcAboutText); }

BOOL CAboutDlg::OnInitDialog() {
    win::CDialog::OnInitDialog();
    m_stcAboutText.SetWindowText(FormatAboutText(ql::kAppCaption).c_str());
    return TRUE;
}
