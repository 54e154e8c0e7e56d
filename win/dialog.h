// Dialogs from templates. CDialog is what every dialog shares: the dialog
// procedure stores the object on WM_INITDIALOG and hands every later message
// to virtual members: OnButtonClicked, OnCommand and OnNotify (after
// reflecting to a bound child control), and OnMessage for everything else.
// IDOK and IDCANCEL end the dialog unless a derived class handles them.
// How a dialog runs, and so how it ends, is chosen where it is used:
// CModalDialog<D> runs D in its own message loop and ends it with EndDialog;
// CModelessDialog<D> creates D beside its owner and ends it by destroying
// its window.
#pragma once
#include <windows.h>

#include <type_traits>

#include "win/wnd.h"

namespace win {

class CDialog : public CWnd {
public:
    ~CDialog() override;

    // Ends the dialog with the given result; what that means depends on how
    // it runs.
    virtual void EndDialog(int result) = 0;

protected:
    explicit CDialog(UINT templateId, HWND parent = nullptr)
        : m_nIDTemplate(templateId), m_hWndParent(parent) {}

    // Runs DoDataExchange; returns TRUE so that the system sets the focus.
    virtual BOOL OnInitDialog();
    virtual void DoDataExchange() {}
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    // BN_CLICKED from a button of the dialog not taken by a bound child;
    // true when handled. Unhandled clicks go on to OnCommand.
    virtual bool OnButtonClicked(WORD id, HWND button);
    // WM_COMMAND not taken by a bound child; true when handled.
    virtual bool OnCommand(WORD id, WORD code, HWND control);
    // WM_NOTIFY not taken by a bound child; true when handled (result set).
    virtual bool OnNotify(NMHDR* header, LRESULT* result);
    // Any other message; true when handled (result set). Unhandled messages
    // get the dialog's default processing.
    virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // Binds a control of the dialog to a member (subclasses it).
    void DDX_Control(int id, CWnd& control);

    // The two ways of running, for CModalDialog and CModelessDialog.
    INT_PTR RunModal();
    bool CreateModeless(HWND parent);

    UINT m_nIDTemplate;
    HWND m_hWndParent;

private:
    static INT_PTR CALLBACK DialogProc(HWND, UINT, WPARAM, LPARAM);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
};

template <class Dialog>
class CModalDialog : public Dialog {
    static_assert(std::is_base_of<CDialog, Dialog>::value, "a dialog class");

public:
    using Dialog::Dialog;

    // Runs the dialog modally; returns the EndDialog code (-1 on failure).
    INT_PTR DoModal() { return this->RunModal(); }
    void EndDialog(int result) override {
        if (this->m_hWnd) ::EndDialog(this->m_hWnd, result);
    }
};

template <class Dialog>
class CModelessDialog : public Dialog {
    static_assert(std::is_base_of<CDialog, Dialog>::value, "a dialog class");

public:
    using Dialog::Dialog;

    // Creates the dialog; an owner given here replaces the constructor's.
    bool Create(HWND parent = nullptr) { return this->CreateModeless(parent); }
    void EndDialog(int) override { this->DestroyWindow(); }
};

}  // namespace win
