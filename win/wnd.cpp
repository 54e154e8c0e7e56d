#include "win/wnd.h"

#include <unordered_map>

#include "win/res_string.h"

namespace win {

namespace {
// The program has one thread, the one that owns every window, so these are
// plain statics: thread_local would link in the whole of winpthreads (about
// 25 KB) for its destructor registration alone.
// Window handle -> object, for the windows bound so far. A window property
// would cost a wineserver round trip on every message under Wine.
std::unordered_map<HWND, CWnd*>& Bound() {
    static std::unordered_map<HWND, CWnd*> bound;
    return bound;
}
// The object whose window CreateEx is creating, and the hook of the innermost
// CreateEx (a WM_CREATE handler may create further windows).
CWnd* t_creating = nullptr;
HHOOK t_hook = nullptr;
int t_hooksHeld = 0;
}  // namespace

int CWnd::CreationHooksHeld() { return t_hooksHeld; }

CWnd::~CWnd() {
    if (m_hWnd && m_oldProc) UnsubclassWindow();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
    if (!hwnd) return nullptr;
    const auto& bound = Bound();
    const auto it = bound.find(hwnd);
    return it == bound.end() ? nullptr : it->second;
}

bool CWnd::Attach(HWND hwnd) {
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return false;
    m_hWnd = hwnd;
    Bound()[hwnd] = this;
    m_oldProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWnd::SubclassProc)));
    return m_oldProc != nullptr;
}

bool CWnd::SubclassWindow(HWND hwnd) {
    // A second object would take the first one's procedure for the original
    // one and call itself for ever.
    if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return false;
    m_hWnd = hwnd;  // PreSubclassWindow may talk to the window
    PreSubclassWindow();
    m_hWnd = nullptr;
    return Attach(hwnd);
}

bool CWnd::SubclassDlgItem(UINT id, HWND parent) {
    return SubclassWindow(::GetDlgItem(parent, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    HWND h = m_hWnd;
    if (!h) return nullptr;
    if (m_oldProc) ::SetWindowLongPtrA(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_oldProc));
    Bound().erase(h);
    m_oldProc = nullptr;
    m_hWnd = nullptr;
    return h;
}

LRESULT CALLBACK CWnd::CreateHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && t_creating) {
        CWnd* wnd = t_creating;
        t_creating = nullptr;
        wnd->Attach(reinterpret_cast<HWND>(wParam));
    }
    return ::CallNextHookEx(t_hook, code, wParam, lParam);
}

bool CWnd::CreateEx(DWORD exStyle, const char* className, const char* text, DWORD style,
                    const RECT& rect, HWND parent, UINT id) {
    CREATESTRUCTA cs = {};
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = text;
    cs.style = style;
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent;
    cs.hMenu = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id));
    cs.hInstance = ModuleInstance();
    if (!PreCreateWindow(cs)) return false;

    CWnd* const outerCreating = t_creating;
    const HHOOK outerHook = t_hook;
    const HHOOK hook =
        ::SetWindowsHookExA(WH_CBT, &CWnd::CreateHook, nullptr, ::GetCurrentThreadId());
    if (hook) ++t_hooksHeld;
    t_creating = this;
    t_hook = hook;
    HWND h = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx,
                               cs.cy, cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (hook && ::UnhookWindowsHookEx(hook)) --t_hooksHeld;
    t_hook = outerHook;
    t_creating = outerCreating;
    if (!h) {
        if (m_hWnd) UnsubclassWindow();
        m_hWnd = nullptr;
        return false;
    }
    return true;
}

bool CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) { return false; }

LRESULT CWnd::WindowProc(UINT, WPARAM, LPARAM) { return Default(); }

LRESULT CWnd::Default() {
    return Default(m_current.message, m_current.wParam, m_current.lParam);
}

LRESULT CWnd::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcA(m_oldProc, m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK CWnd::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (!wnd || !wnd->m_oldProc) return ::DefWindowProcA(hwnd, message, wParam, lParam);
    const Current saved = wnd->m_current;
    wnd->m_current = Current{message, wParam, lParam};
    LRESULT result = 0;
    try {
        result = wnd->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the system's code.
        result = 0;
    }
    if (message == WM_NCDESTROY) {
        // The window is gone after this message, whatever its handler did:
        // let the object go free, or a later window with the same handle
        // would reach it.
        if (wnd->m_hWnd == hwnd) wnd->UnsubclassWindow();
        return result;
    }
    wnd->m_current = saved;
    return result;
}

}  // namespace win
