#include "tests/treeopts/tree_host.h"

#include <cstring>

#include "tests/treeopts/tree_host_ids.h"

namespace qltest {

TreeHostDialog::TreeHostDialog() : win::CDialog(IDD_TREE_HOST) {}

void TreeHostDialog::DoDataExchange() { DDX_Control(IDC_HOST_TREE, m_tree); }

bool TreeHostDialog::OnNotify(NMHDR* header, LRESULT*) {
    if (header->hwndFrom != m_tree.m_hWnd) return false;
    m_notifyCodes.push_back(header->code);
    if (header->code == TVN_DELETEITEMA || header->code == TVN_DELETEITEMW) {
        // The item is still readable while the tree announces its deletion.
        const HTREEITEM item = reinterpret_cast<NMTREEVIEWA*>(header)->itemOld.hItem;
        char buf[256] = {};
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_TEXT;
        tv.hItem = item;
        tv.pszText = buf;
        tv.cchTextMax = sizeof buf;
        ::SendMessageA(m_tree.m_hWnd, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
        m_deletedTexts.emplace_back(item, std::string(buf));
    }
    return false;
}

bool TreeHostDialog::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_SYSCOMMAND) return false;
    m_sysCommands.push_back(wParam & 0xFFF0);  // the low four bits are the system's own
    *result = 0;
    return true;
}

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

RECT ItemRect(HWND tree, HTREEITEM item, bool textOnly) {
    // TVM_GETITEMRECT takes the item handle in the rectangle it fills.
    RECT r = {};
    std::memcpy(&r, &item, sizeof item);
    if (!::SendMessageA(tree, TVM_GETITEMRECT, textOnly ? TRUE : FALSE, reinterpret_cast<LPARAM>(&r))) {
        return RECT{};
    }
    return r;
}

HTREEITEM HitTest(HWND tree, POINT pt, UINT* flags) {
    TVHITTESTINFO info = {};
    info.pt = pt;
    HTREEITEM item = reinterpret_cast<HTREEITEM>(
        ::SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    if (flags) *flags = info.flags;
    return item;
}

bool FindZone(HWND tree, HTREEITEM item, UINT flag, POINT* out) {
    const RECT row = ItemRect(tree, item, false);
    if (row.bottom <= row.top) return false;
    const int y = (row.top + row.bottom) / 2;
    if (flag == TVHT_ONITEMLABEL) {
        // The middle of the label, as a user would click it.
        const RECT text = ItemRect(tree, item, true);
        POINT pt{(text.left + text.right) / 2, y};
        UINT flags = 0;
        if (HitTest(tree, pt, &flags) == item && flags == flag) {
            *out = pt;
            return true;
        }
    }
    RECT client;
    ::GetClientRect(tree, &client);
    for (int x = client.left; x < client.right; ++x) {
        POINT pt{x, y};
        UINT flags = 0;
        if (HitTest(tree, pt, &flags) == item && flags == flag) {
            // Prefer a point inside the zone rather than on its first pixel.
            int end = x;
            for (int x2 = x + 1; x2 < client.right; ++x2) {
                POINT p2{x2, y};
                UINT f2 = 0;
                if (HitTest(tree, p2, &f2) != item || f2 != flag) break;
                end = x2;
            }
            *out = POINT{(x + end) / 2, y};
            return true;
        }
    }
    return false;
}

namespace {
void CursorTo(HWND tree, POINT pt) {
    POINT screen = pt;
    ::ClientToScreen(tree, &screen);
    ::SetCursorPos(screen.x, screen.y);
}
}  // namespace

void LeftClick(HWND tree, POINT pt) {
    CursorTo(tree, pt);
    const LPARAM lp = MAKELPARAM(pt.x, pt.y);
    // Both go through the queue, as real input does: the loop below takes
    // the button-down (which records the message position) and the tree's
    // tracking loop finds the button-up already waiting.
    ::PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageA(tree, WM_LBUTTONUP, 0, lp);
    Pump();
}

void DoubleClick(HWND tree, POINT pt) {
    CursorTo(tree, pt);
    const LPARAM lp = MAKELPARAM(pt.x, pt.y);
    ::PostMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, lp);
    ::PostMessageA(tree, WM_LBUTTONUP, 0, lp);
    ::PostMessageA(tree, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
    ::PostMessageA(tree, WM_LBUTTONUP, 0, lp);
    Pump();
}

void RightClick(HWND tree, POINT pt) {
    CursorTo(tree, pt);
    const LPARAM lp = MAKELPARAM(pt.x, pt.y);
    ::PostMessageA(tree, WM_RBUTTONDOWN, MK_RBUTTON, lp);
    ::PostMessageA(tree, WM_RBUTTONUP, 0, lp);
    Pump();
}

void MouseMove(HWND tree, POINT pt) {
    ::SendMessageA(tree, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
}

void Char(HWND tree, UINT ch) { ::SendMessageA(tree, WM_CHAR, ch, 1); }

void ParkCursor() {
    const int w = ::GetSystemMetrics(SM_CXSCREEN);
    const int h = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetCursorPos(w - 2, h - 2);
    Pump();
    ::Sleep(20);
    Pump();
}

int ImageOf(const CTreeOptionsCtrl& tree, HTREEITEM item) {
    int image = -1;
    int selected = -1;
    if (!tree.GetItemImage(item, image, selected)) return -1;
    // The control keeps both images equal; a difference shows as -2.
    return image == selected ? image : -2;
}

}  // namespace qltest
