// The main dialog's construction, start, tree building, layout, painting and
// the description pane's link to the tree.
#include "ui/main_dlg.h"

#include <string>

#include "platform/platform.h"
#include "platform/win32/system_libraries.h"
#include "res/resource.h"
#include "ui/app_strings.h"

namespace {

// The pane's place until the first layout.
const RECT kProvisionalPaneRect = {10, 250, 100, 350};

constexpr int kPaneHeight = 70;
constexpr int kBelowTree = 100;    // pane, buttons and margins under the tree
constexpr int kButtonTop = 29;     // distance of the buttons' top from the bottom edge
constexpr int kButtonWidth = 140;
constexpr int kButtonHeight = 24;

}  // namespace

CMainDlg::CMainDlg(HWND parent)
    : win::CDialog(IDD_MAIN, parent),
      m_hTweakItem{},
      m_hCategory{},
      m_hMenuItem(nullptr),
      m_bExpertUnlocked(false),
      m_hIcon(nullptr),
      m_minTrackSize{0, 0} {}

CMainDlg::~CMainDlg() {
    // A modeless window must go while the members it uses still exist.
    DestroyWindow();
}

void CMainDlg::DoDataExchange() {
    DDX_Control(IDC_OPTION_TREE, m_tree);
    DDX_Control(IDCANCEL, m_btnExit);
    DDX_Control(IDC_APPLY, m_btnApply);
}

BOOL CMainDlg::OnInitDialog() {
    // The dialog manager has sized the window from the template; the menu
    // bar that follows takes its room from the client area, not the frame.
    RECT frame;
    if (::GetWindowRect(m_hWnd, &frame)) {
        m_minTrackSize = SIZE{frame.right - frame.left, frame.bottom - frame.top};
    }
    win::CDialog::OnInitDialog();
    ql::InitCommonControlsOnce();
    // Loaded with the window, not with the object: command-line mode
    // constructs the dialog too and touches nothing of the window system.
    m_hIcon = ::LoadIconA(win::ModuleInstance(), MAKEINTRESOURCEA(IDI_PROGRAM));
    SendMessage(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    WarnIfNotWindowsXP();
    m_menuMain.LoadMenu(IDR_MAIN_MENU);
    m_menuPopup.LoadMenu(IDR_TREE_POPUP);
    m_description.Create(CDescriptionCtrl::kStyle, kProvisionalPaneRect, m_hWnd, 0);
    ::SetMenu(m_hWnd, m_menuMain.GetSafeHmenu());
    SetWindowText(ql::kAppCaption);
    m_tree.SetOwnerDialog(this);
    BuildTree();
    m_tree.SelectItem(m_hCategory[0]);
    RefreshStatus();
    return TRUE;  // the focus goes to the first control in tab order, "&Beenden"
}

void CMainDlg::WarnIfNotWindowsXP() {
    const int edition = m_engine.GetWindowsEdition();
    if (edition != 1 && edition != 2) {
        ql::ShowMessage(win::LoadResString(IDS_NOT_XP_WARNING).c_str(), ql::kMbOk);
    }
}

void CMainDlg::BuildTree() {
    m_tree.DeleteAllItems();
    m_bExpertUnlocked = false;
    for (HTREEITEM& slot : m_hTweakItem) slot = nullptr;
    for (HTREEITEM& slot : m_hCategory) slot = nullptr;

    const TreeCategoryRow* categories = TreeCategories();
    int release = -1;  // asked once, and only when a row needs a release
    auto present = [&](const TreeItemRow& row) {
        switch (row.presence) {
            case TreeItemPresence::SupportAccount:
                return m_engine.SupportAccountExists() && m_engine.GetWindowsEdition() == 2;
            case TreeItemPresence::OfficeXp:
                return m_engine.IsOfficeXpInstalled();
            case TreeItemPresence::Windows10:
            case TreeItemPresence::Windows11:
                if (release < 0) release = m_engine.GetWindowsRelease();
                return release >= (row.presence == TreeItemPresence::Windows11 ? 11 : 10);
            case TreeItemPresence::Always:
                break;
        }
        return true;
    };
    for (int c = 0; c < kCategoryCount; ++c) {
        const TreeCategoryRow& category = categories[c];
        // A category of items that are all for a later Windows is not shown.
        bool forLaterWindows = true;
        for (std::size_t i = 0; i < category.itemCount; ++i) {
            const TreeItemPresence p = category.items[i].presence;
            forLaterWindows = forLaterWindows && (p == TreeItemPresence::Windows10 || p == TreeItemPresence::Windows11);
        }
        if (forLaterWindows && !present(category.items[0])) continue;
        const HTREEITEM group = m_tree.AddGroupItem(
            win::LoadResString(static_cast<UINT>(category.stringId)).c_str(), GroupImage, nullptr);
        m_hCategory[c] = group;
        for (std::size_t i = 0; i < category.itemCount; ++i) {
            const TreeItemRow& row = category.items[i];
            if (!present(row)) continue;

            const std::string text = win::LoadResString(static_cast<UINT>(row.stringId));
            HTREEITEM item = nullptr;
            switch (row.kind) {
                case TreeItemKind::Check:
                    item = m_tree.AddCheckItem(text.c_str(), group, row.initiallyOn);
                    break;
                case TreeItemKind::Expert:
                    item = m_tree.AddCheckItem(text.c_str(), group, FALSE);
                    m_tree.EnableCheckItem(item, FALSE);
                    break;
                case TreeItemKind::Radio:
                    item = m_tree.AddRadioItem(text.c_str(), group, row.initiallyOn);
                    break;
            }
            m_hTweakItem[row.id] = item;
        }
        m_tree.Expand(group, TVE_EXPAND);
    }
}

bool CMainDlg::OnCommand(WORD id, WORD code, HWND control) {
    // Menu items and button clicks arrive with code 0, accelerators with 1.
    if (code != 0 && !(code == 1 && control == nullptr)) return false;
    switch (id) {
        case IDC_APPLY: OnApply(); return true;
        case ID_CHECK_STATUS: OnCheckStatus(); return true;
        case ID_APP_ABOUT: OnAbout(); return true;
        case ID_RESET_ALL: OnResetAll(); return true;
        case ID_UNLOCK_EXPERT: OnUnlockExpert(); return true;
        case ID_RECOMMENDED: OnRecommended(); return true;
        case ID_HELP_INDEX:
        case ID_HELP_CONTENTS: OnOpenHelp(); return true;
        case ID_TIME_SERVER: OnTimeServer(); return true;
        case ID_HOMEPAGE: OnHomepage(); return true;
        case ID_MAIL_AUTHOR: OnMailAuthor(); return true;
        case ID_RESET_ITEM: OnResetItem(); return true;
        default: return false;  // IDOK and IDCANCEL end the dialog
    }
}

bool CMainDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_PAINT:
            return OnPaint();
        case WM_QUERYDRAGICON:
            *result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
            return true;
        case WM_SIZE:
            OnSize(wParam, lParam);
            *result = 0;
            return true;
        case WM_GETMINMAXINFO:
            // Also asked while the window is being created, before the
            // template's size is known; the system's limits hold then.
            if (m_minTrackSize.cx <= 0) return false;
            OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
            *result = 0;
            return true;
        case WM_DESTROY:
            // m_menuMain destroys the menu bar itself; the window must not
            // destroy it a second time.
            ::SetMenu(m_hWnd, nullptr);
            return false;
        default:
            return false;
    }
}

bool CMainDlg::OnPaint() {
    if (!::IsIconic(m_hWnd)) return false;  // the dialog's own painting
    win::CPaintDC dc(m_hWnd);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.Get()), 0);
    RECT client;
    GetClientRect(&client);
    const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
    ::DrawIcon(dc.Get(), x, y, m_hIcon);
    return true;
}

void CMainDlg::OnSize(WPARAM type, LPARAM size) {
    ::DefWindowProcA(m_hWnd, WM_SIZE, type, size);
    // The client rectangle, not the message's numbers, decides the layout.
    RECT client;
    GetClientRect(&client);
    const int cx = client.right - client.left;
    const int cy = client.bottom - client.top;
    const struct {
        HWND child;
        int x, y, width, height;
    } places[] = {
        {m_tree.m_hWnd, 0, 0, cx, cy - kBelowTree},
        {m_description.m_hWnd, 0, cy - kBelowTree, cx, kPaneHeight},
        {m_btnApply.m_hWnd, 0, cy - kButtonTop, kButtonWidth, kButtonHeight},
        {m_btnExit.m_hWnd, cx - kButtonWidth, cy - kButtonTop, kButtonWidth, kButtonHeight},
    };
    // All children move in one step: moved one by one, each would be drawn
    // over the others' old places, and the dialog's background over it.
    HDWP moves = ::BeginDeferWindowPos(4);
    for (const auto& p : places) {
        if (p.child && moves) {  // a child not created yet is skipped
            moves = ::DeferWindowPos(moves, p.child, nullptr, p.x, p.y, p.width,
                                     p.height < 0 ? 0 : p.height,
                                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        }
    }
    if (moves && ::EndDeferWindowPos(moves)) return;
    // Without room for the one step (a failed step drops all it held).
    for (const auto& p : places) {
        if (p.child) ::MoveWindow(p.child, p.x, p.y, p.width, p.height < 0 ? 0 : p.height, TRUE);
    }
}

void CMainDlg::OnGetMinMaxInfo(MINMAXINFO* info) const {
    // Smaller than the template, the buttons would run into each other and
    // the tree would lose its room under the pane.
    info->ptMinTrackSize.x = m_minTrackSize.cx;
    info->ptMinTrackSize.y = m_minTrackSize.cy;
}

void CMainDlg::OnTreeItemHover(HTREEITEM item) { ShowItemDescription(item); }

void CMainDlg::OnTreeItemSelected(HTREEITEM item) { ShowItemDescription(item); }

void CMainDlg::ShowItemDescription(HTREEITEM item) {
    if (item) {
        for (TweakId id = 0; id < kTweakSlotCount; ++id) {
            if (m_hTweakItem[id] == item) {
                m_description.ShowDescription(id, false);
                return;
            }
        }
        for (int c = 0; c < kCategoryCount; ++c) {
            if (m_hCategory[c] == item) {
                m_description.ShowDescription(c, true);
                return;
            }
        }
    }
    m_description.ShowDescription(-1, false);  // maps to no text: the pane empties
}
