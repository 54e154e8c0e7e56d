// The small owners of the window layer's handles, each freeing its handle
// with the object: painting, the wait cursor, image lists and menus.
#pragma once
#include <windows.h>
#include <commctrl.h>

namespace win {

// BeginPaint and EndPaint as one owner.
class CPaintDC {
public:
    explicit CPaintDC(HWND hwnd) : m_hWnd(hwnd), m_hDC(::BeginPaint(hwnd, &m_ps)) {}
    ~CPaintDC() { ::EndPaint(m_hWnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC Get() const { return m_hDC; }

private:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};
    HDC m_hDC;
};

// The hourglass for as long as the window blocks on engine work, so that a
// window that does not react does not look hung.
class CWaitCursor {
public:
    CWaitCursor()
        : m_hWait(::LoadCursor(nullptr, IDC_WAIT)), m_hPrevious(::SetCursor(m_hWait)) {}
    ~CWaitCursor() { ::SetCursor(m_hPrevious); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;

    // A message box shown meanwhile leaves its arrow behind; the work that
    // follows it takes the hourglass back.
    void Restore() const { ::SetCursor(m_hWait); }

private:
    HCURSOR m_hWait;
    HCURSOR m_hPrevious;
};

class CImageList {
public:
    CImageList() = default;
    ~CImageList() { DeleteImageList(); }
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // Builds the list from a bitmap resource of images cx pixels wide.
    bool Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    void DeleteImageList();
    HIMAGELIST GetSafeHandle() const { return m_hImageList; }
    int GetImageCount() const;

private:
    HIMAGELIST m_hImageList = nullptr;
};

// A menu loaded from a resource; destroyed with the object.
class CMenu {
public:
    CMenu() = default;
    ~CMenu() { DestroyMenu(); }
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    bool LoadMenu(UINT id);
    void DestroyMenu();
    HMENU GetSafeHmenu() const { return m_hMenu; }
    HMENU GetSubMenu(int pos) const { return m_hMenu ? ::GetSubMenu(m_hMenu, pos) : nullptr; }

private:
    HMENU m_hMenu = nullptr;
};

}  // namespace win
