#include "ui/about_dlg.h"

#include "res/resource.h"
#include "ui/app_strings.h"

std::string AboutTextFormat() {
    // Built by concatenation: the addresses are settings and must not be
    // read as format directives.
    std::string text = "%s   (c) 2002-2004 Lukas Quiet\n";
    text +=
        "Es gibt keine Garantie, dass dieses Programm auf Deinem Computer funktioniert. Es wurde "
        "lange getestet, aber es ist ein Ein-Mann-Projekt, und auch ich bin nur ein Mensch. Das "
        "Tool ist und bleibt KOSTENLOS! Kritik oder Verbesserungsvorschl\xE4ge schick mir bitte "
        "an ";
    text += ql::AuthorMailAddress;
    text += ".\n\nSchau ab und zu auf ";
    text += ql::HomepageUrl;
    text += " vorbei, dort findest Du Neuigkeiten zum Programm.\n";
    text +=
        "Danke an alle Mitglieder vom Stillwasser-Board f\xFCr ihre Tests und Tipps!\n"
        "\n"
        "Dieses Programm widme ich meinem Freund Jonas, der mir als Mentor\n"
        "das Programmieren beigebracht hat. Danke f\xFCr alles!\n"
        "\n"
        "Geschrieben in langen N\xE4" "chten mit viel Kaffee, und es hat riesig Spa\xDF gemacht. "
        "  LQ";
    return text;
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
