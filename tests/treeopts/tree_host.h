// Test host for the option tree: a modeless dialog from a template that holds
// one tree view (with buttons and lines, so that items have expand buttons),
// bound to a CTreeOptionsCtrl member the way the main dialog binds its tree;
// the dialog reflects WM_NOTIFY to the control. A recording owner stands in
// for the main dialog. Helpers drive the tree with real messages.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <utility>
#include <vector>

#include "treeopts/tree_options_ctrl.h"
#include "treeopts/tree_options_owner.h"
#include "win/dialog.h"

namespace qltest {

class RecordingOwner : public ITreeOptionsOwner {
public:
    struct Menu {
        int x;
        int y;
        HTREEITEM item;
    };
    void OnTreeItemHover(HTREEITEM item) override { hovers.push_back(item); }
    void OnTreeItemSelected(HTREEITEM item) override { selections.push_back(item); }
    void OnTreeItemMenu(int x, int y, HTREEITEM item) override { menus.push_back({x, y, item}); }
    void EnableApplyButton(bool enable) override { applies.push_back(enable); }
    void Clear() {
        hovers.clear();
        selections.clear();
        menus.clear();
        applies.clear();
    }

    std::vector<HTREEITEM> hovers;
    std::vector<HTREEITEM> selections;
    std::vector<Menu> menus;
    std::vector<bool> applies;
};

class TreeHostDialog : public win::CDialog {
public:
    TreeHostDialog();

    CTreeOptionsCtrl m_tree;
    // Notification codes from the tree that reached the dialog itself, i.e.
    // that the control did not take.
    std::vector<UINT> m_notifyCodes;
    // Texts of items at the moment the tree deleted them.
    std::vector<std::pair<HTREEITEM, std::string>> m_deletedTexts;
    // The system commands that reached the dialog (SC_KEYMENU, SC_CLOSE,
    // ...). They are only recorded: carried out, the menu's would wait in
    // its own loop for keys, and closing would end the test's window.
    std::vector<WPARAM> m_sysCommands;

protected:
    void DoDataExchange() override;
    bool OnNotify(NMHDR* header, LRESULT* result) override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

// Dispatches every queued message of this thread.
void Pump();

// The tree's client rectangle of an item (the whole row, or the label only).
RECT ItemRect(HWND tree, HTREEITEM item, bool textOnly);

// Hit-tests a client point of the tree.
HTREEITEM HitTest(HWND tree, POINT pt, UINT* flags);

// A point on item's row (at its vertical middle) whose hit-test flags are
// exactly `flag` for that item; false when the row has no such zone.
bool FindZone(HWND tree, HTREEITEM item, UINT flag, POINT* out);

// A click at a client point: button-down and button-up are queued together
// (the tree view tracks the mouse inside its button-down handling and must
// find the button-up waiting), then dispatched. The cursor is put on the
// point first, so that the position recorded with the messages
// (GetMessagePos) is the clicked one.
void LeftClick(HWND tree, POINT pt);
void RightClick(HWND tree, POINT pt);
// Two quick clicks as the system reports them to a window class with
// CS_DBLCLKS: down, up, double click, up.
void DoubleClick(HWND tree, POINT pt);
void MouseMove(HWND tree, POINT pt);
void Char(HWND tree, UINT ch);

// Moves the pointer away from the host window and lets the moves settle, so
// that no real mouse messages interfere.
void ParkCursor();

int ImageOf(const CTreeOptionsCtrl& tree, HTREEITEM item);

}  // namespace qltest
