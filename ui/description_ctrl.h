// The light-yellow band below the option tree that explains the tree item
// under the mouse pointer. Its look is fixed here, whatever its creator asks.
#pragma once
#include <windows.h>

#include "win/controls.h"

class CDescriptionCtrl : public win::CRichEditCtrl {
public:
    // The window style it always gets: child, visible, vertical scroll bar,
    // border, multi-line (0x50A00004).
    static constexpr DWORD kStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_BORDER | ES_MULTILINE;
    static constexpr COLORREF kBackground = 0x00CEFFFF;  // red 255, green 255, blue 206

    // The requested style is ignored (PreCreateWindow puts kStyle in its place).
    bool Create(DWORD style, const RECT& rect, HWND parent, UINT id);

    // Shows string 600 + index for a category (0..5), 500 + index for a tweak
    // (0..27); anything else empties the pane.
    void ShowDescription(int index, bool category);

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(CREATESTRUCTA* cs);
};
