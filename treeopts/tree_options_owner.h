// What the option tree reports to the dialog that owns it.
#pragma once
#include <windows.h>
#include <commctrl.h>

class ITreeOptionsOwner {
public:
    virtual ~ITreeOptionsOwner() = default;
    // The item under the mouse pointer changed; null when over no item.
    virtual void OnTreeItemHover(HTREEITEM item) = 0;
    // The user moved the selection to another item (arrow keys, a click),
    // or the keyboard focus into the tree from another control of its
    // window (Tab): the selected item, null when there is none.
    virtual void OnTreeItemSelected(HTREEITEM item) = 0;
    // The context menu asked for on an item showing the green tick: the
    // right button pressed on it, or the menu key or Shift+F10 while it is
    // selected (x, y in the tree's client coordinates: the pointer, or the
    // bottom left corner of the item's text).
    virtual void OnTreeItemMenu(int x, int y, HTREEITEM item) = 0;
    // The user toggled an enabled check box with the left mouse button.
    virtual void EnableApplyButton(bool enable) = 0;
};
