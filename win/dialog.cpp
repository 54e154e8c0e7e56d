#include "win/dialog.h"

#include "win/res_string.h"

namespace win {

namespace {

// Messages whose result the dialog procedure returns directly instead of
// through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT message) {
    switch (message) {
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_INITDIALOG:
        case WM_QUERYDRAGICON:
        case WM_VKEYTOITEM:
            return true;
        default:
            return false;
    }
}
}  // namespace

CDialog::~CDialog() {
    if (m_hWnd) {
        // The derived parts are gone: the window's last messages must not
        // reach this object any more. (A modal dialog's window is gone
        // before its loop returns.)
        ::SetWindowLongPtrA(m_hWnd, DWLP_USER, 0);
        HWND h = m_hWnd;
        m_hWnd = nullptr;
        ::DestroyWindow(h);
    }
}

INT_PTR CDialog::RunModal() {
    // Without a given parent the window the user works in owns the dialog,
    // so that it stays disabled while the dialog is open.
    HWND owner = m_hWndParent ? m_hWndParent : ::GetActiveWindow();
    INT_PTR r = ::DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(m_nIDTemplate), owner,
                                  &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    m_hWnd = nullptr;
    return r;
}

bool CDialog::CreateModeless(HWND parent) {
    if (parent) m_hWndParent = parent;
    HWND h = ::CreateDialogParamA(ModuleInstance(), MAKEINTRESOURCEA(m_nIDTemplate), m_hWndParent,
                                  &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    return h != nullptr;
}

BOOL CDialog::OnInitDialog() {
    DoDataExchange();
    return TRUE;
}

bool CDialog::OnButtonClicked(WORD, HWND) { return false; }
bool CDialog::OnCommand(WORD, WORD, HWND) { return false; }
bool CDialog::OnNotify(NMHDR*, LRESULT*) { return false; }
bool CDialog::OnMessage(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

void CDialog::DDX_Control(int id, CWnd& control) {
    if (!control.m_hWnd) control.SubclassDlgItem(static_cast<UINT>(id), m_hWnd);
}

INT_PTR CALLBACK CDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dlg = nullptr;
    if (message == WM_INITDIALOG) {
        dlg = reinterpret_cast<CDialog*>(lParam);
        dlg->m_hWnd = hwnd;
        ::SetWindowLongPtrA(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(dlg));
    } else {
        dlg = reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, DWLP_USER));
    }
    if (!dlg) return FALSE;
    INT_PTR r = FALSE;
    try {
        r = dlg->Dispatch(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's code.
        r = FALSE;
    }
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrA(hwnd, DWLP_USER, 0);
        dlg->m_hWnd = nullptr;
    }
    return r;
}

INT_PTR CDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog();
        case WM_COMMAND: {
            const HWND control = reinterpret_cast<HWND>(lParam);
            if (CWnd* child = CWnd::FromHandlePermanent(control)) {
                if (child->OnChildNotify(message, wParam, lParam, &result)) return TRUE;
            }
            const WORD id = LOWORD(wParam);
            const WORD code = HIWORD(wParam);
            if (control && code == BN_CLICKED && OnButtonClicked(id, control)) return TRUE;
            if (OnCommand(id, code, control)) return TRUE;
            if (id == IDOK) {
                OnOK();
                return TRUE;
            }
            if (id == IDCANCEL) {
                OnCancel();
                return TRUE;
            }
            return FALSE;
        }
        case WM_NOTIFY: {
            auto* header = reinterpret_cast<NMHDR*>(lParam);
            bool handled = false;
            if (CWnd* child = CWnd::FromHandlePermanent(header->hwndFrom)) {
                handled = child->OnChildNotify(message, wParam, lParam, &result);
            }
            if (!handled) handled = OnNotify(header, &result);
            if (!handled) return FALSE;
            ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
            return TRUE;
        }
        default:
            break;
    }
    if (!OnMessage(message, wParam, lParam, &result)) return FALSE;
    if (ReturnsDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrA(m_hWnd, DWLP_MSGRESULT, result);
    return TRUE;
}

}  // namespace win
