// Dialogs from templates, modal and modeless. The dialog procedure stores the
// object on WM_INITDIALOG and hands every later message to virtual members:
// OnCommand and OnNotify (after reflecting to a bound child control), and
// OnMessage for everything else. IDOK and IDCANCEL end a modal dialog unless
// a derived class handles them.
#pragma once
#include <windows.h>

#include "win/wnd.h"

namespace win {

class CDialog {
public:
    explicit CDialog(UINT templateId, HWND parent = nullptr)
        : m_nIDTemplate(templateId), m_hWndParent(parent) {}
    virtual ~CDialog();
    CDialog(const CDialog&) = delete;
    CDialog& operator=(const CDialog&) = delete;

    HWND m_hWnd = nullptr;
    operator HWND() const { return m_hWnd; }
    HWND GetSafeHwnd() const { return m_hWnd; }

    // Runs the dialog modally; returns the EndDialog code (-1 on failure).
    INT_PTR DoModal();
    // Creates the dialog modelessly (tests use this to drive a dialog).
    bool Create(HWND parent = nullptr);
    void DestroyWindow();
    void EndDialog(int result);
    bool IsModal() const { return m_modal; }

    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::SendMessageA(m_hWnd, msg, wp, lp);
    }
    void SetWindowText(const char* text) const { ::SetWindowTextA(m_hWnd, text); }
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }

    static HINSTANCE ResourceInstance();

protected:
    // Runs DoDataExchange; returns TRUE so that the system sets the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange() {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // WM_COMMAND not taken by a bound child; true when handled.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    // WM_NOTIFY not taken by a bound child; true when handled (result set).
    virtual bool OnNotify(NMHDR* header, LRESULT* result);
    // Any other message; true when handled (result set). Unhandled messages
    // get the dialog's default processing.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Binds a control of the dialog to a member (subclasses it).
    void DDX_Control(int id, CWnd& control);

    UINT m_nIDTemplate;
    HWND m_hWndParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    bool m_modal = false;
};

}  // namespace win
