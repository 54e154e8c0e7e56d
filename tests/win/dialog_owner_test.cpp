// A modal dialog opened without a parent is owned by the window the user
// works in, which stays disabled until the dialog closes.
#include <windows.h>

#include <gtest/gtest.h>

#include "res/resource.h"
#include "win/dialog.h"

namespace {

class Probe : public win::CDialog {
public:
    Probe() : win::CDialog(IDD_STATUS_INFO) {}
    HWND owner = nullptr;
    bool ownerEnabled = true;

protected:
    BOOL OnInitDialog() override {
        win::CDialog::OnInitDialog();
        owner = ::GetWindow(m_hWnd, GW_OWNER);
        ownerEnabled = owner && ::IsWindowEnabled(owner);
        EndDialog(IDOK);
        return TRUE;
    }
};

class Host : public win::CDialog {
public:
    Host() : win::CDialog(IDD_STATUS_INFO) {}
};

}  // namespace

TEST(ModalDialog, WithoutParentIsOwnedByTheActiveWindowWhichIsDisabledMeanwhile) {
    win::CModelessDialog<Host> host;
    ASSERT_TRUE(host.Create());
    ::ShowWindow(host.m_hWnd, SW_SHOW);
    ::SetActiveWindow(host.m_hWnd);
    ASSERT_EQ(host.m_hWnd, ::GetActiveWindow());

    win::CModalDialog<Probe> probe;
    EXPECT_EQ(IDOK, probe.DoModal());
    EXPECT_EQ(host.m_hWnd, probe.owner);
    EXPECT_FALSE(probe.ownerEnabled);
    EXPECT_TRUE(::IsWindowEnabled(host.m_hWnd));
    host.DestroyWindow();
}

TEST(ModalDialog, WithNoWindowActiveHasNoOwner) {
    win::CModalDialog<Probe> probe;
    EXPECT_EQ(IDOK, probe.DoModal());
    EXPECT_EQ(nullptr, probe.owner);
}
