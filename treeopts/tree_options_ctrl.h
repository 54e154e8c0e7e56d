// A tree view whose items are group headers, check boxes and radio buttons.
// It draws nothing itself: an item's image index is its whole option state
// (see OptionImage), and every operation sets the normal and the selected
// image to the same index.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "res/resource.h"
#include "treeopts/option_image.h"
#include "treeopts/tree_options_owner.h"
#include "win/controls.h"

class CTreeOptionsCtrl : public win::CTreeCtrl {
public:
    CTreeOptionsCtrl();
    ~CTreeOptionsCtrl() override;

    void SetOwnerDialog(ITreeOptionsOwner* owner) { m_pOwnerDlg = owner; }

    // Building: each appends the new item as the last child of parent (null
    // parent: the top level), with item data 0.
    HTREEITEM AddGroupItem(const char* text, int image, HTREEITEM parent);
    HTREEITEM AddCheckItem(const char* text, HTREEITEM parent, BOOL checked);
    HTREEITEM AddRadioItem(const char* text, HTREEITEM parent, BOOL selected);

    // Check boxes.
    BOOL SetItemChecked(HTREEITEM item, BOOL checked);
    BOOL IsItemChecked(HTREEITEM item) const;
    BOOL EnableCheckItem(HTREEITEM item, BOOL enable);
    BOOL IsCheckItemEnabled(HTREEITEM item, BOOL& enabled) const;

    // Radio buttons.
    BOOL SelectRadioItem(HTREEITEM item);
    BOOL SelectRadioItemAt(HTREEITEM parent, int index);
    BOOL IsRadioItemSelected(HTREEITEM item) const;
    BOOL EnableRadioItem(HTREEITEM item, BOOL enable);
    BOOL IsRadioItemEnabled(HTREEITEM item, BOOL& enabled) const;

    // Kinds and the apply test.
    BOOL IsCheckItem(HTREEITEM item) const;
    BOOL IsRadioItem(HTREEITEM item) const;
    BOOL IsItemOn(HTREEITEM item) const;

    // In-place editors (item data naming an editor class).
    void BeginInPlaceEdit(HTREEITEM item);
    void EndInPlaceEdit();
    void DestroyInPlaceEditors();
    std::string TakeItemValue(HTREEITEM item);
    void PutItemValue(HTREEITEM item, const std::string& value);

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void OnLButtonDown(UINT flags, POINT point);
    void OnLButtonDblClk(UINT flags, POINT point);
    void OnRButtonDown(UINT flags, POINT point);
    void OnChar(UINT ch, UINT repeat, UINT flags);
    void OnMouseMove(UINT flags, POINT point);
    // WM_SETFOCUS, after the tree's own handling; previous had the focus.
    void OnSetFocus(HWND previous);
    // WM_CONTEXTMENU; true when it opened the menu of the selected item.
    bool OnContextMenu(POINT screenPoint);
    // Shift+F10 and its release; true when taken.
    bool OnMenuKey(UINT message, UINT key);
    // F10 and the keys pressed with Alt: the window's, not the tree's.
    LRESULT OnSysKeyDown(UINT key, LPARAM data);
    void OnScroll();
    void OnDestroy();
    void OnSelChanged(NMTREEVIEWA* info, LRESULT* result);
    void OnClick(NMHDR* info, LRESULT* result);
    void OnDeleteItem(HTREEITEM item);

    ITreeOptionsOwner* m_pOwnerDlg = nullptr;
    HTREEITEM m_hHoverItem = nullptr;
    win::CImageList m_imageList;
    UINT m_nBitmapId = IDB_OPTION_IMAGES;
    // The open in-place editor: a CTreeOptionsCombo or a CTreeOptionsEdit.
    std::unique_ptr<win::CWnd> m_editor;
    HTREEITEM m_hEditorItem = nullptr;
    // Shift+F10 opened the menu; its release is the tree's too.
    bool m_bMenuKeyDown = false;
    // A press of the left button is being handled: the focus it brings is
    // the click's.
    bool m_bClicking = false;

private:
    int GetImage(HTREEITEM item) const;  // -1 when it cannot be read
    BOOL SetImage(HTREEITEM item, int image);
    // Switches one child of parent on (target, or the child at index when
    // target is null) and the other radio buttons of the group off.
    BOOL SwitchRadioOn(HTREEITEM parent, HTREEITEM target, int index);
    // Toggles an enabled check box or switches an enabled radio button on;
    // false when the item is neither (the input then goes on to the tree).
    bool ToggleByUser(HTREEITEM item, bool* checkToggled);
    // A button press on a row: toggles as a user click does. Returns the
    // item when the point lies on its row (not on its expand button).
    HTREEITEM ToggleAt(POINT point);
    // Rows are about to move under an open editor: its value goes back into
    // its item first.
    void CommitInPlaceEdit();
    // The rows moved under a resting pointer: the owner hears of the item
    // that is under it now, as if the pointer had moved there.
    void ReportItemUnderPointer();
};
