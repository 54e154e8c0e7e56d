// The hourglass for as long as the window blocks on engine work, so that a
// window that does not react does not look hung.
#pragma once
#include <windows.h>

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
