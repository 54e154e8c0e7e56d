// What the option tree reports to the dialog that owns it.
#pragma once
#include <windows.h>
#include <commctrl.h>

class ITreeOptionsOwner {
public:
    virtual ~ITreeOptionsOwner() = default;
    // The item under the mouse pointer changed; null when over no item.
    virtual void OnTreeItemHover(HTREEITEM item) = 0;
    // Right button pressed on an item showing the green tick (x, y in the
    // tree's client coordinates).
    virtual void OnTreeItemMenu(int x, int y, HTREEITEM item) = 0;
    // The user toggled an enabled check box with the left mouse button.
    virtual void EnableApplyButton(bool enable) = 0;
};
