// The status legend and the about box, created for real: the texts they set
// at start (as the bytes the controls hold), the icons they show, and that
// Escape, OK and the close box end them.
#include <gtest/gtest.h>

#include <algorithm>

#include "res/resource.h"
#include "tests/ui/dialog_driver.h"
#include "ui/about_dlg.h"
#include "ui/app_strings.h"
#include "ui/status_info_dlg.h"

namespace {

using qltest::ItemText;

size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Every icon static of a dialog holds a loaded icon.
int CountLoadedIcons(HWND dialog) {
    int n = 0;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        if (SendMessageA(c, STM_GETICON, 0, 0) != 0) ++n;
    }
    return n;
}

TEST(StatusInfoDlg, SetsTheThreeTextsAtStart) {
    win::CModelessDialog<CStatusInfoDlg> dlg;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(qltest::WindowText(dlg.m_hWnd), "Spezial");
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_STATUS_HEADLINE),
              "Jetzt wird der Status der einzelnen Einstellungen in deinem System gepr\xFC" "ft.");
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_STATUS_TICK_TEXT),
              "Bedeutet: Diese Funktion ist bereits deaktiviert.");
    EXPECT_EQ(ItemText(dlg.m_hWnd, IDC_STATUS_EXCLAIM_TEXT),
              "Bedeutet: Diese Funktion ist noch nicht deaktiviert und wird ausgew\xE4hlt. Sie kann "
              "aber abgew\xE4hlt werden.");
    EXPECT_EQ(CountLoadedIcons(dlg.m_hWnd), 2);
}

TEST(AboutDlg, FormatHoldsOneDirectiveAtItsStart) {
    const std::string format = AboutTextFormat();
    EXPECT_EQ(format.compare(0, 2, "%s"), 0);
    EXPECT_EQ(std::count(format.begin(), format.end(), '%'), 1);
    EXPECT_EQ(CountOf(format, "\r"), 0u);  // plain line feeds only
    // Some 680 characters of text.
    EXPECT_GE(format.size(), 600u);
    EXPECT_LE(format.size(), 760u);
}

TEST(AboutDlg, TextFollowsTheFiveParts) {
    const std::string text = FormatAboutText(ql::kAppCaption);
    // Parts 3, 4 and 5 each start after a blank line; part 2 follows the
    // first line directly.
    EXPECT_EQ(CountOf(text, "\n\n"), 3u);
    const size_t firstBreak = text.find('\n');
    ASSERT_NE(firstBreak, std::string::npos);
    EXPECT_NE(text[firstBreak + 1], '\n');
    EXPECT_NE(text.find("KOSTENLOS"), std::string::npos);
    EXPECT_NE(text.find("Du"), std::string::npos);
    EXPECT_EQ(CountOf(text, ql::AuthorMailAddress), 1u);
    EXPECT_EQ(CountOf(text, ql::HomepageUrl), 1u);
    // The mail address belongs to part 2, the home page to part 3.
    const size_t blank1 = text.find("\n\n");
    EXPECT_LT(text.find(ql::AuthorMailAddress), blank1);
    EXPECT_GT(text.find(ql::HomepageUrl), blank1);
    EXPECT_LT(text.find(ql::HomepageUrl), text.find("\n\n", blank1 + 2));
}

TEST(AboutDlg, ShowsTheCaptionOnceAtTheStart) {
    win::CModelessDialog<CAboutDlg> dlg;
    ASSERT_TRUE(dlg.Create());
    const std::string shown = ItemText(dlg.m_hWnd, IDC_ABOUT_TEXT);
    EXPECT_EQ(shown, FormatAboutText(ql::kAppCaption));
    EXPECT_EQ(shown.rfind("Quietlynx V3.41", 0), 0u);
    EXPECT_EQ(CountOf(shown, ql::kAppCaption), 1u);
    EXPECT_EQ(CountOf(shown, "%"), 0u);
    EXPECT_EQ(CountLoadedIcons(dlg.m_hWnd), 5);
    // No title bar, so the empty title never shows.
    EXPECT_EQ(GetWindowLongA(dlg.m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
}

TEST(AboutDlg, CaptionIsInsertedAsPlainText) {
    // A caption with directives of its own is not read as a format.
    EXPECT_EQ(FormatAboutText("50% %s %d"), std::string("50% %s %d") + FormatAboutText(""));
}

template <class Dialog>
void ExpectEscapeEndsModeless() {
    win::CModelessDialog<Dialog> dlg;
    ASSERT_TRUE(dlg.Create());
    HWND h = dlg.m_hWnd;
    ShowWindow(h, SW_SHOW);
    EXPECT_TRUE(qltest::PressEscape(h));
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(StatusInfoDlg, EscapeEndsIt) { ExpectEscapeEndsModeless<CStatusInfoDlg>(); }
TEST(AboutDlg, EscapeEndsIt) { ExpectEscapeEndsModeless<CAboutDlg>(); }

TEST(StatusInfoDlg, CloseBoxAndOkEndIt) {
    for (UINT how : {0u, 1u}) {
        win::CModelessDialog<CStatusInfoDlg> dlg;
        ASSERT_TRUE(dlg.Create());
        HWND h = dlg.m_hWnd;
        if (how == 0) {
            // The dialog manager posts IDCANCEL for the close box.
            SendMessageA(h, WM_SYSCOMMAND, SC_CLOSE, 0);
            qltest::PumpMessages();
        } else {
            ASSERT_TRUE(qltest::Click(h, IDOK));
        }
        EXPECT_FALSE(IsWindow(h)) << how;
    }
}

TEST(StatusInfoDlg, ModalEscapeReturnsCancel) {
    win::CModalDialog<CStatusInfoDlg> dlg;
    EXPECT_EQ(qltest::RunModalAndEscape(dlg), IDCANCEL);
}

TEST(AboutDlg, ModalEscapeReturnsCancel) {
    win::CModalDialog<CAboutDlg> dlg;
    EXPECT_EQ(qltest::RunModalAndEscape(dlg), IDCANCEL);
}

}  // namespace
