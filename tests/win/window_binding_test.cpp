// How objects and windows are bound and let go: a window is unbound when it
// is destroyed even if its handler fails, it carries one object at most, a
// dialog object that goes first leaves its window's last messages alone, and
// a window created from inside another's creation gets its own hook.
#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "res/resource.h"
#include "win/controls.h"
#include "win/dialog.h"

namespace {

HWND NewStatic() {
    return ::CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr,
                             ::GetModuleHandleA(nullptr), nullptr);
}

// Fails on the last message a window gets, before or after passing it on.
class FailsOnNcDestroy : public win::CStatic {
public:
    explicit FailsOnNcDestroy(bool passOnFirst) : m_passOnFirst(passOnFirst) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCDESTROY) {
            if (m_passOnFirst) Default();
            throw std::runtime_error("ncdestroy");
        }
        return win::CStatic::WindowProc(message, wParam, lParam);
    }

private:
    bool m_passOnFirst;
};

TEST(WindowBinding, DestroyedWindowIsUnboundEvenWhenItsHandlerThrows) {
    for (bool passOnFirst : {true, false}) {
        SCOPED_TRACE(passOnFirst);
        FailsOnNcDestroy wnd(passOnFirst);
        HWND h = NewStatic();
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(wnd.SubclassWindow(h));
        ASSERT_EQ(win::CWnd::FromHandlePermanent(h), &wnd);
        ::DestroyWindow(h);
        EXPECT_FALSE(::IsWindow(h));
        EXPECT_EQ(wnd.m_hWnd, nullptr);
        EXPECT_EQ(win::CWnd::FromHandlePermanent(h), nullptr);
    }
}

// Counts what it sees; PreSubclassWindow runs only for a binding that holds.
class Counting : public win::CStatic {
public:
    int prepared = 0;
    int texts = 0;

protected:
    void PreSubclassWindow() override { ++prepared; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SETTEXT) ++texts;
        return win::CStatic::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowBinding, WindowTakesOneObjectAtATime) {
    HWND h = NewStatic();
    ASSERT_NE(h, nullptr);
    Counting first;
    Counting second;
    ASSERT_TRUE(first.SubclassWindow(h));
    EXPECT_FALSE(second.SubclassWindow(h));
    EXPECT_EQ(second.m_hWnd, nullptr);
    EXPECT_EQ(second.prepared, 0);
    EXPECT_EQ(win::CWnd::FromHandlePermanent(h), &first);
    ::SetWindowTextA(h, "eins");
    EXPECT_EQ(first.texts, 1);
    EXPECT_EQ(second.texts, 0);

    // Once the first one has let go, the window is free again.
    EXPECT_EQ(first.UnsubclassWindow(), h);
    ASSERT_TRUE(second.SubclassWindow(h));
    ::SetWindowTextA(h, "zwei");
    EXPECT_EQ(first.texts, 1);
    EXPECT_EQ(second.texts, 1);
    ::DestroyWindow(h);
    EXPECT_EQ(second.m_hWnd, nullptr);
}

// What the dialog's window held in DWLP_USER when it got WM_DESTROY.
LONG_PTR g_userAtDestroy = -1;
WNDPROC g_dialogProc = nullptr;
LRESULT CALLBACK WatchDestroy(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) g_userAtDestroy = ::GetWindowLongPtrA(hwnd, DWLP_USER);
    return ::CallWindowProcA(g_dialogProc, hwnd, message, wParam, lParam);
}

class Plain : public win::CDialog {
public:
    Plain() : win::CDialog(IDD_STATUS_INFO) {}
};

TEST(WindowBinding, DialogObjectGoneFirstIsNoLongerReachedByItsWindow) {
    auto* dlg = new win::CModelessDialog<Plain>;
    ASSERT_TRUE(dlg->Create());
    HWND h = dlg->m_hWnd;
    ASSERT_EQ(::GetWindowLongPtrA(h, DWLP_USER), reinterpret_cast<LONG_PTR>(dlg));
    g_dialogProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchDestroy)));
    g_userAtDestroy = -1;
    delete dlg;
    EXPECT_FALSE(::IsWindow(h));
    EXPECT_EQ(g_userAtDestroy, 0);
}

// Creates a child window through CreateEx while its own WM_CREATE runs.
class Nesting : public win::CStatic {
public:
    win::CStatic inner;
    bool innerCreated = false;
    int hooksAfterInner = -1;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_CREATE) {
            const RECT r = {0, 0, 20, 10};
            innerCreated = inner.CreateEx(0, "Static", "innen", WS_CHILD, r, m_hWnd, 7);
            hooksAfterInner = CreationHooksHeld();
        }
        return win::CStatic::WindowProc(message, wParam, lParam);
    }
};

TEST(WindowBinding, NestedCreationRemovesEachHookItInstalled) {
    ASSERT_EQ(win::CWnd::CreationHooksHeld(), 0);
    Nesting outer;
    const RECT r = {0, 0, 80, 40};
    ASSERT_TRUE(outer.CreateEx(0, "Static", "aussen", WS_POPUP, r, nullptr, 0));
    EXPECT_TRUE(outer.innerCreated);
    EXPECT_EQ(outer.hooksAfterInner, 1) << "the outer creation's hook is still in place";
    EXPECT_EQ(win::CWnd::CreationHooksHeld(), 0) << "no hook is left behind";
    EXPECT_EQ(win::CWnd::FromHandlePermanent(outer.m_hWnd), &outer);
    EXPECT_EQ(win::CWnd::FromHandlePermanent(outer.inner.m_hWnd), &outer.inner);
    EXPECT_EQ(::GetParent(outer.inner.m_hWnd), outer.m_hWnd);

    // A later creation still binds its object.
    win::CStatic later;
    ASSERT_TRUE(later.CreateEx(0, "Static", "danach", WS_POPUP, r, nullptr, 0));
    EXPECT_EQ(win::CWnd::FromHandlePermanent(later.m_hWnd), &later);
    EXPECT_EQ(win::CWnd::CreationHooksHeld(), 0);
    ::DestroyWindow(later.m_hWnd);
    ::DestroyWindow(outer.m_hWnd);
    EXPECT_EQ(outer.m_hWnd, nullptr);
    EXPECT_EQ(outer.inner.m_hWnd, nullptr);
}

}  // namespace
