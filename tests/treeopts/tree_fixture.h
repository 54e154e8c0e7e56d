// A fresh host dialog with its option tree and a recording owner per test.
#pragma once
#include <gtest/gtest.h>

#include "platform/win32/win32_platform.h"
#include "tests/treeopts/tree_host.h"

namespace qltest {

class TreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&icc);
        ParkCursor();
        ASSERT_TRUE(m_dlg.Create());
        // Hidden: the tree lays out, hit-tests and tracks the mouse all the
        // same, and without a window manager Wine waits two seconds for a
        // shown window to go away. Tests that need pixels call Show().
        ::SetWindowPos(m_dlg.m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        ASSERT_NE(m_dlg.m_tree.m_hWnd, nullptr);
        m_dlg.m_tree.SetOwnerDialog(&m_owner);
        Pump();
        ParkCursor();
    }
    void TearDown() override {
        m_dlg.DestroyWindow();
        Pump();
    }

    void Show() {
        ::ShowWindow(m_dlg.m_hWnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(m_dlg.m_hWnd);
        Pump();
    }
    CTreeOptionsCtrl& Tree() { return m_dlg.m_tree; }
    HWND TreeWnd() const { return m_dlg.m_tree.m_hWnd; }
    int Image(HTREEITEM item) { return ImageOf(m_dlg.m_tree, item); }
    void SetImage(HTREEITEM item, int image) { m_dlg.m_tree.SetItemImage(item, image, image); }
    POINT Zone(HTREEITEM item, UINT flag) {
        POINT pt{-1, -1};
        EXPECT_TRUE(FindZone(TreeWnd(), item, flag, &pt)) << "no zone " << flag;
        return pt;
    }
    POINT Label(HTREEITEM item) { return Zone(item, TVHT_ONITEMLABEL); }
    // A point below the last item.
    POINT EmptySpace() {
        RECT client;
        ::GetClientRect(TreeWnd(), &client);
        return POINT{client.right / 2, client.bottom - 3};
    }

    ql::ScopedPlatform m_scope{ql::Win32Platform()};
    RecordingOwner m_owner;
    win::CModelessDialog<TreeHostDialog> m_dlg;
};

}  // namespace qltest
