// The window layer's base: a C++ object bound to a window handle, with
// subclassing so that the object's WindowProc sees the window's messages,
// and creation through a hook so that it sees WM_CREATE too.
#pragma once
#include <windows.h>

namespace win {

class CWnd {
public:
    CWnd() = default;
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    HWND m_hWnd = nullptr;
    HWND GetSafeHwnd() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }

    // The object bound to a window, or null.
    static CWnd* FromHandlePermanent(HWND hwnd);

    // Binds this object to an existing window and routes its messages here.
    // PreSubclassWindow runs first, as the framework's controls expect.
    // False when the window is bound to an object already.
    bool SubclassWindow(HWND hwnd);
    bool SubclassDlgItem(UINT id, HWND parent);
    HWND UnsubclassWindow();

    // Creates a window of the given class; PreCreateWindow may change the
    // record, and WindowProc already sees WM_CREATE.
    bool CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style,
                  const RECT& rect, HWND parent, UINT id);
    // How many of CreateEx's creation hooks this thread holds: one per
    // CreateEx still running, 0 outside.
    static int CreationHooksHeld();

    // Messages reflected from the parent (WM_NOTIFY, WM_COMMAND from this
    // control). Return true when handled; the parent then does nothing more.
    virtual bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Thin helpers.
    LRESULT SendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0) const {
        return ::SendMessageA(m_hWnd, msg, wp, lp);
    }
    BOOL EnableWindow(BOOL enable = TRUE) const { return ::EnableWindow(m_hWnd, enable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    void MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) const {
        ::MoveWindow(m_hWnd, x, y, w, h, repaint);
    }
    void SetWindowText(const char* text) const { ::SetWindowTextA(m_hWnd, text); }
    void DestroyWindow() const {
        if (m_hWnd) ::DestroyWindow(m_hWnd);
    }
    void GetClientRect(RECT* r) const { ::GetClientRect(m_hWnd, r); }
    void ClientToScreen(POINT* p) const { ::ClientToScreen(m_hWnd, p); }
    HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }

protected:
    virtual void PreSubclassWindow() {}
    virtual BOOL PreCreateWindow(CREATESTRUCTA&) { return TRUE; }
    // Every message of a subclassed window; the default passes it on.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The original window procedure with the message being handled now.
    LRESULT Default();
    // The original window procedure with another message in its place.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK CreateHook(int code, WPARAM wParam, LPARAM lParam);
    bool Attach(HWND hwnd);

    WNDPROC m_oldProc = nullptr;
    struct Current {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } m_current{};
};

}  // namespace win
