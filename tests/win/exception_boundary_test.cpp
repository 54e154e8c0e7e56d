// A C++ exception thrown by a handler stops at the window procedure that
// called it: the system's code is never unwound, the message counts as
// handled with result 0, and the window goes on working, including a handler
// that was itself interrupted by the failing nested message.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "res/resource.h"
#include "win/controls.h"
#include "win/dialog.h"

namespace {

constexpr UINT kThrow = WM_APP + 1;
constexpr WORD kThrowCommand = 0x7001;
constexpr WORD kCountCommand = 0x7002;

class ThrowingDialog : public win::CDialog {
public:
    ThrowingDialog() : win::CDialog(IDD_STATUS_INFO) {}
    int counted = 0;

protected:
    bool OnCommand(WORD id, WORD, HWND) override {
        if (id == kThrowCommand) throw std::runtime_error("command");
        if (id == kCountCommand) {
            ++counted;
            return true;
        }
        return false;
    }
    bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override {
        if (message == kThrow) throw std::runtime_error("message");
        if (message == kThrow + 1) {
            *result = 42;
            return true;
        }
        return false;
    }
};

// A static control whose own handler fails on kThrow, and which sends itself
// that message in the middle of handling WM_SETTEXT before passing the text on.
class ThrowingStatic : public win::CStatic {
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kThrow) throw std::runtime_error("static");
        if (message == WM_SETTEXT) SendMessage(kThrow);
        return win::CStatic::WindowProc(message, wParam, lParam);
    }
};

std::string TextOf(HWND hwnd) {
    char buf[256] = {};
    ::GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

TEST(ExceptionBoundary, DialogHandlersThatThrowLeaveTheDialogWorking) {
    win::CModelessDialog<ThrowingDialog> dlg;
    ASSERT_TRUE(dlg.Create());
    HWND h = dlg.m_hWnd;
    EXPECT_EQ(::SendMessageA(h, WM_COMMAND, MAKEWPARAM(kThrowCommand, 0), 0), 0);
    EXPECT_EQ(::SendMessageA(h, kThrow, 0, 0), 0);
    ASSERT_TRUE(::IsWindow(h));
    ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(kCountCommand, 0), 0);
    EXPECT_EQ(dlg.counted, 1);
    EXPECT_EQ(::SendMessageA(h, kThrow + 1, 0, 0), 42);
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(ExceptionBoundary, SubclassedControlKeepsTheMessageItWasHandling) {
    win::CModelessDialog<ThrowingDialog> dlg;
    ASSERT_TRUE(dlg.Create());
    ThrowingStatic text;
    ASSERT_TRUE(text.SubclassDlgItem(IDC_STATUS_HEADLINE, dlg.m_hWnd));
    EXPECT_EQ(text.SendMessage(kThrow), 0);
    // The nested message fails; the text still reaches the control.
    text.SetWindowText("nach dem Fehler");
    EXPECT_EQ(TextOf(text.m_hWnd), "nach dem Fehler");
    dlg.DestroyWindow();
    EXPECT_EQ(text.m_hWnd, nullptr) << "unbound when its window went";
}

}  // namespace
