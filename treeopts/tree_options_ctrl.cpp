#include "treeopts/tree_options_ctrl.h"

#include <windowsx.h>

#include <vector>

#include "treeopts/tree_options_combo.h"
#include "treeopts/tree_options_edit.h"

namespace {

const char kSeparator[] = ": ";
const UINT kEditorId = 100;
// Anywhere on the item's row except its expand button.
const UINT kRowHitMask =
    TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMINDENT | TVHT_ONITEMRIGHT | TVHT_ONITEMSTATEICON;

bool IsOneOf(int image, std::initializer_list<int> images) {
    for (int i : images) {
        if (image == i) return true;
    }
    return false;
}

POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

std::string WindowText(HWND hwnd) {
    if (!hwnd) return std::string();
    const int len = ::GetWindowTextLengthA(hwnd);
    if (len <= 0) return std::string();
    std::vector<char> buf(static_cast<size_t>(len) + 1, 0);
    const int n = ::GetWindowTextA(hwnd, buf.data(), len + 1);
    return std::string(buf.data(), n > 0 ? static_cast<size_t>(n) : 0);
}

const EditorClass* EditorClassOf(DWORD_PTR data) { return reinterpret_cast<const EditorClass*>(data); }

}  // namespace

CTreeOptionsCtrl::CTreeOptionsCtrl() = default;

CTreeOptionsCtrl::~CTreeOptionsCtrl() {
    // The editors are owned; normally WM_DESTROY has freed them already.
    DestroyInPlaceEditors();
}

// --- images -----------------------------------------------------------------

int CTreeOptionsCtrl::GetImage(HTREEITEM item) const {
    if (!item || !m_hWnd) return -1;
    int image = -1;
    int selected = -1;
    if (!GetItemImage(item, image, selected)) return -1;
    return image;
}

BOOL CTreeOptionsCtrl::SetImage(HTREEITEM item, int image) {
    return SetItemImage(item, image, image);
}

// --- building ---------------------------------------------------------------

HTREEITEM CTreeOptionsCtrl::AddGroupItem(const char* text, int image, HTREEITEM parent) {
    return InsertItem(text, image, image, parent, TVI_LAST, 0);
}

HTREEITEM CTreeOptionsCtrl::AddCheckItem(const char* text, HTREEITEM parent, BOOL checked) {
    HTREEITEM item = InsertItem(text, CheckOff, CheckOff, parent, TVI_LAST, 0);
    if (item) SetItemChecked(item, checked);
    return item;
}

HTREEITEM CTreeOptionsCtrl::AddRadioItem(const char* text, HTREEITEM parent, BOOL selected) {
    HTREEITEM item = InsertItem(text, RadioOff, RadioOff, parent, TVI_LAST, 0);
    if (item && selected) SelectRadioItem(item);
    return item;
}

// --- check boxes ------------------------------------------------------------

BOOL CTreeOptionsCtrl::SetItemChecked(HTREEITEM item, BOOL checked) {
    return SetImage(item, checked ? CheckOn : CheckOff);
}

BOOL CTreeOptionsCtrl::IsItemChecked(HTREEITEM item) const {
    return IsOneOf(GetImage(item), {CheckOn, CheckOnDisabled, CheckMarked});
}

BOOL CTreeOptionsCtrl::EnableCheckItem(HTREEITEM item, BOOL enable) {
    const bool ticked = IsItemChecked(item) != FALSE;
    if (enable) return SetImage(item, ticked ? CheckOn : CheckOff);
    return SetImage(item, ticked ? CheckOnDisabled : CheckOffDisabled);
}

BOOL CTreeOptionsCtrl::IsCheckItemEnabled(HTREEITEM item, BOOL& enabled) const {
    const int image = GetImage(item);
    if (image < 0) return FALSE;
    enabled = IsOneOf(image, {CheckOff, CheckOn, CheckMarked});
    return TRUE;
}

// --- radio buttons ----------------------------------------------------------

BOOL CTreeOptionsCtrl::SwitchRadioOn(HTREEITEM parent, HTREEITEM target, int index) {
    HTREEITEM child = parent ? GetChildItem(parent) : GetRootItem();
    // One repaint for the whole group instead of one per sibling.
    SendMessage(WM_SETREDRAW, FALSE);
    for (int pos = 0; child; child = GetNextSiblingItem(child), ++pos) {
        const bool isTarget = target ? child == target : pos == index;
        if (isTarget) {
            SetImage(child, RadioOn);
        } else {
            const int image = GetImage(child);
            SetImage(child, (image == RadioOff || image == RadioOn) ? RadioOff : CheckOnDisabled);
        }
    }
    SendMessage(WM_SETREDRAW, TRUE);
    return TRUE;
}

BOOL CTreeOptionsCtrl::SelectRadioItem(HTREEITEM item) {
    return SwitchRadioOn(GetParentItem(item), item, -1);
}

BOOL CTreeOptionsCtrl::SelectRadioItemAt(HTREEITEM parent, int index) {
    return SwitchRadioOn(parent, nullptr, index);
}

BOOL CTreeOptionsCtrl::IsRadioItemSelected(HTREEITEM item) const {
    return IsOneOf(GetImage(item), {RadioOn, RadioOnDisabled});
}

BOOL CTreeOptionsCtrl::EnableRadioItem(HTREEITEM item, BOOL enable) {
    if (enable) return SetImage(item, IsRadioItemSelected(item) ? RadioOn : RadioOff);
    return SetImage(item, CheckOnDisabled);
}

BOOL CTreeOptionsCtrl::IsRadioItemEnabled(HTREEITEM item, BOOL& enabled) const {
    const int image = GetImage(item);
    if (image < 0) return FALSE;
    enabled = IsOneOf(image, {RadioOff, RadioOn});
    return TRUE;
}

// --- kinds ------------------------------------------------------------------

BOOL CTreeOptionsCtrl::IsCheckItem(HTREEITEM item) const {
    return IsOneOf(GetImage(item), {CheckOff, CheckOn, CheckOffDisabled, CheckOnDisabled, CheckMarked});
}

BOOL CTreeOptionsCtrl::IsRadioItem(HTREEITEM item) const {
    return IsOneOf(GetImage(item),
                   {RadioOff, RadioOn, CheckOnDisabled, RadioOffDisabled, RadioOnDisabled});
}

BOOL CTreeOptionsCtrl::IsItemOn(HTREEITEM item) const {
    return IsOneOf(GetImage(item), {CheckOn, RadioOn, CheckMarked});
}

// --- attachment -------------------------------------------------------------

void CTreeOptionsCtrl::PreSubclassWindow() {
    win::CTreeCtrl::PreSubclassWindow();
    m_imageList.Create(m_nBitmapId, 16, 1, RGB(255, 0, 255));
    SetImageList(m_imageList.GetSafeHandle(), TVSIL_NORMAL);
}

// --- input ------------------------------------------------------------------

LRESULT CTreeOptionsCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
            m_bClicking = true;
            OnLButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
            m_bClicking = false;
            return 0;
        case WM_LBUTTONDBLCLK:
            m_bClicking = true;
            OnLButtonDblClk(static_cast<UINT>(wParam), PointOf(lParam));
            m_bClicking = false;
            return 0;
        case WM_SETFOCUS: {
            // The tree selects an item of its own first when none is.
            const LRESULT result = Default();
            OnSetFocus(reinterpret_cast<HWND>(wParam));
            return result;
        }
        case WM_RBUTTONDOWN:
            OnRButtonDown(static_cast<UINT>(wParam), PointOf(lParam));
            return 0;
        case WM_CHAR:
            OnChar(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            return 0;
        case WM_MOUSEMOVE:
            OnMouseMove(static_cast<UINT>(wParam), PointOf(lParam));
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            OnScroll();
            return 0;
        case WM_CONTEXTMENU:
            if (OnContextMenu(PointOf(lParam))) return 0;
            return Default();
        case WM_SYSKEYDOWN:
            return OnSysKeyDown(static_cast<UINT>(wParam), lParam);
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_SYSKEYUP:
            if (OnMenuKey(message, static_cast<UINT>(wParam))) return 0;
            return Default();
        case WM_DESTROY:
            OnDestroy();
            return 0;
        case WM_MOUSEWHEEL: {
            // The tree scrolls without a scroll message.
            CommitInPlaceEdit();
            const LRESULT result = Default();
            ReportItemUnderPointer();
            return result;
        }
        case WM_SIZE:
        case TVM_EXPAND:
            // The tree lays out or expands without a scroll message.
            CommitInPlaceEdit();
            return Default();
        default:
            return Default();
    }
}

bool CTreeOptionsCtrl::ToggleByUser(HTREEITEM item, bool* checkToggled) {
    *checkToggled = false;
    BOOL enabled = FALSE;
    // Image 5 is both kinds; it counts as a check box.
    if (IsCheckItem(item)) {
        if (!IsCheckItemEnabled(item, enabled) || !enabled) return false;
        SetItemChecked(item, !IsItemChecked(item));
        *checkToggled = true;
        return true;
    }
    if (IsRadioItem(item)) {
        if (!IsRadioItemEnabled(item, enabled) || !enabled) return false;
        if (!IsRadioItemSelected(item)) SelectRadioItem(item);
        return true;
    }
    return false;
}

HTREEITEM CTreeOptionsCtrl::ToggleAt(POINT point) {
    UINT hit = 0;
    HTREEITEM item = HitTest(point, &hit);
    if (!(hit & kRowHitMask)) return nullptr;
    bool checkToggled = false;
    ToggleByUser(item, &checkToggled);
    if (checkToggled && m_pOwnerDlg) m_pOwnerDlg->EnableApplyButton(true);
    return item;
}

void CTreeOptionsCtrl::OnLButtonDown(UINT, POINT point) {
    ToggleAt(point);
    // The tree selects the item (and tracks the mouse) after the toggle.
    Default();
}

void CTreeOptionsCtrl::OnLButtonDblClk(UINT flags, POINT point) {
    // The window class asks for double clicks, so a quick second click
    // arrives as one. On an option it is a second click: it toggles, and
    // the tree takes it as a button-down (its own double click would fold
    // the group up when it lands in the indentation). Headers and the
    // expand button keep the tree's double click.
    HTREEITEM item = ToggleAt(point);
    if (item && (IsCheckItem(item) || IsRadioItem(item))) {
        Default(WM_LBUTTONDOWN, flags, MAKELPARAM(point.x, point.y));
        return;
    }
    Default();
}

void CTreeOptionsCtrl::OnRButtonDown(UINT, POINT point) {
    HTREEITEM item = HitTest(point, nullptr);
    if (!item) {
        // Over no item: the selection goes away and no menu shows.
        SelectItem(nullptr);
        return;
    }
    if (!IsCheckItem(item)) return;
    SelectItem(item);
    if (GetImage(item) == CheckOnDisabled && m_pOwnerDlg) {
        m_pOwnerDlg->OnTreeItemMenu(point.x, point.y, item);
    }
    // No default processing: the tree would start its own right-click
    // tracking and send NM_RCLICK.
}

void CTreeOptionsCtrl::OnChar(UINT ch, UINT, UINT) {
    if (ch == VK_SPACE) {
        bool checkToggled = false;
        if (ToggleByUser(GetSelectedItem(), &checkToggled)) return;
    }
    Default();
}

void CTreeOptionsCtrl::OnMouseMove(UINT, POINT point) {
    HTREEITEM item = HitTest(point, nullptr);
    if (item == m_hHoverItem) return;
    m_hHoverItem = item;
    if (m_pOwnerDlg) m_pOwnerDlg->OnTreeItemHover(item);
    Default();
}

void CTreeOptionsCtrl::OnSetFocus(HWND previous) {
    // From another control of the same window (Tab, Shift+Tab) the user now
    // works on the selected item, as after moving to it with the arrow
    // keys. A click tells of its own item; the focus coming back from
    // another window (a message box, the task switch) says nothing new.
    if (m_bClicking || !previous || previous == m_hWnd || ::IsChild(m_hWnd, previous)) return;
    if (::GetAncestor(previous, GA_ROOT) != ::GetAncestor(m_hWnd, GA_ROOT)) return;
    if (m_pOwnerDlg) m_pOwnerDlg->OnTreeItemSelected(GetSelectedItem());
}

bool CTreeOptionsCtrl::OnContextMenu(POINT screenPoint) {
    // The mouse's menu comes from the right button (OnRButtonDown); only the
    // keyboard's, which has no point, is taken here.
    if (screenPoint.x != -1 || screenPoint.y != -1) return false;
    HTREEITEM item = GetSelectedItem();
    if (!item || !m_pOwnerDlg || GetImage(item) != CheckOnDisabled) return false;
    SendMessage(TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT text = {};
    if (!GetItemRect(item, &text, TRUE)) return false;
    m_pOwnerDlg->OnTreeItemMenu(text.left, text.bottom, item);
    return true;
}

bool CTreeOptionsCtrl::OnMenuKey(UINT message, UINT key) {
    // Shift+F10 asks for the context menu as the menu key does. Not every
    // system turns it into WM_CONTEXTMENU (Wine does not), so the tree takes
    // it itself, and its release too, which must not open the menu again.
    if (key != VK_F10) return false;
    if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        const bool taken = m_bMenuKeyDown;
        m_bMenuKeyDown = false;
        return taken;
    }
    const bool shiftOnly =
        ::GetKeyState(VK_SHIFT) < 0 && ::GetKeyState(VK_CONTROL) >= 0 && ::GetKeyState(VK_MENU) >= 0;
    m_bMenuKeyDown = shiftOnly && OnContextMenu(POINT{-1, -1});
    return m_bMenuKeyDown;
}

LRESULT CTreeOptionsCtrl::OnSysKeyDown(UINT key, LPARAM data) {
    if (OnMenuKey(WM_SYSKEYDOWN, key)) return 0;
    // A Shift+F10 that opened no menu opens nothing else either.
    if (key == VK_F10 && ::GetKeyState(VK_SHIFT) < 0) return Default();
    // The window's keys: the system opens the menu bar when a lone F10 or
    // Alt comes up again and closes the window on Alt+F4, and it must see
    // every key that goes down with Alt to tell a lone Alt from Alt with
    // another key. Wine's tree view handles them as it handles WM_KEYDOWN
    // and hands none of them on.
    return ::DefWindowProcA(m_hWnd, WM_SYSKEYDOWN, key, data);
}

void CTreeOptionsCtrl::ReportItemUnderPointer() {
    POINT screen;
    if (!::GetCursorPos(&screen) || ::WindowFromPoint(screen) != m_hWnd) return;
    POINT point = screen;
    ::ScreenToClient(m_hWnd, &point);
    RECT client;
    GetClientRect(&client);
    if (!::PtInRect(&client, point)) return;  // on the scroll bar or the border
    HTREEITEM item = HitTest(point, nullptr);
    if (item == m_hHoverItem) return;
    m_hHoverItem = item;
    if (m_pOwnerDlg) m_pOwnerDlg->OnTreeItemHover(item);
}

void CTreeOptionsCtrl::CommitInPlaceEdit() {
    if (m_hEditorItem) {
        EndInPlaceEdit();
        DestroyInPlaceEditors();
    }
}

void CTreeOptionsCtrl::OnScroll() {
    CommitInPlaceEdit();
    Default();
    ReportItemUnderPointer();
}

void CTreeOptionsCtrl::OnDestroy() {
    // The value is not written back: the items go with the window.
    DestroyInPlaceEditors();
    Default();
}

// --- reflected notifications ------------------------------------------------

bool CTreeOptionsCtrl::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_NOTIFY || !lParam) return false;
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    switch (header->code) {
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW:
            // The item handles sit at the same place in both forms.
            OnSelChanged(reinterpret_cast<NMTREEVIEWA*>(lParam), result);
            return true;
        case NM_CLICK:
            OnClick(header, result);
            return true;
        case TVN_DELETEITEMA:
        case TVN_DELETEITEMW:
            // Watched only: the dialog may want to hear of it too.
            OnDeleteItem(reinterpret_cast<NMTREEVIEWA*>(lParam)->itemOld.hItem);
            return false;
        case TVN_ITEMEXPANDINGA:
        case TVN_ITEMEXPANDINGW:
            // Watched only: whether the item expands stays the dialog's say.
            CommitInPlaceEdit();
            return false;
        default:
            return false;
    }
}

void CTreeOptionsCtrl::OnDeleteItem(HTREEITEM item) {
    // The tree hands a deleted item's handle to the next new item: what is
    // kept of this one must not come to mean another.
    if (!item) return;
    if (item == m_hHoverItem) m_hHoverItem = nullptr;
    if (item == m_hEditorItem) DestroyInPlaceEditors();  // its item is gone, so is the value
}

void CTreeOptionsCtrl::OnSelChanged(NMTREEVIEWA* info, LRESULT* result) {
    // The open editor's text belongs to the item it was opened for.
    if (m_hEditorItem) {
        EndInPlaceEdit();
        DestroyInPlaceEditors();
    }
    HTREEITEM item = info->itemNew.hItem;
    if (item && GetItemData(item) != 0) BeginInPlaceEdit(item);
    // The user's moves only: the owner's own selections (after building the
    // tree, before a right-click menu) say nothing new.
    if (m_pOwnerDlg && (info->action == TVC_BYKEYBOARD || info->action == TVC_BYMOUSE)) {
        m_pOwnerDlg->OnTreeItemSelected(item);
    }
    *result = 0;
}

void CTreeOptionsCtrl::OnClick(NMHDR*, LRESULT* result) {
    const DWORD pos = ::GetMessagePos();
    POINT point{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
    ::ScreenToClient(m_hWnd, &point);
    UINT hit = 0;
    HTREEITEM item = HitTest(point, &hit);
    if ((hit & TVHT_ONITEM) && item && GetItemData(item) != 0 && !m_hEditorItem) {
        BeginInPlaceEdit(item);
    }
    *result = 0;
}

// --- in-place editors -------------------------------------------------------

std::string CTreeOptionsCtrl::TakeItemValue(HTREEITEM item) {
    const std::string text = GetItemText(item);
    const size_t pos = text.find(kSeparator);
    std::string label;
    std::string value;
    if (pos == std::string::npos) {
        label = text + kSeparator;
    } else {
        value = text.substr(pos + 2);
        label = text.substr(0, pos + 2);
    }
    if (label != text) SetItemText(item, label.c_str());
    return value;
}

void CTreeOptionsCtrl::PutItemValue(HTREEITEM item, const std::string& value) {
    std::string text = GetItemText(item);
    if (text.find(kSeparator) == std::string::npos) {
        text += kSeparator;
        SetItemText(item, text.c_str());
    }
    text += value;
    SetItemText(item, text.c_str());
}

void CTreeOptionsCtrl::BeginInPlaceEdit(HTREEITEM item) {
    const WPARAM font = static_cast<WPARAM>(SendMessage(WM_GETFONT));
    const EditorClass* cls = EditorClassOf(GetItemData(item));
    if (!cls) return;
    const bool combo = cls->IsDerivedFrom(&CTreeOptionsCombo::Class);
    if (!combo && !cls->IsDerivedFrom(&CTreeOptionsEdit::Class)) return;

    // One editor at a time: the open one hands its value back first.
    CommitInPlaceEdit();

    const std::string original = GetItemText(item);
    const std::string value = TakeItemValue(item);
    // Read after the cut, so that it covers the label and the separator.
    RECT text = {};
    GetItemRect(item, &text, TRUE);
    // The two kinds differ only in their window and in where the value goes.
    struct Shape {
        DWORD exStyle;
        const char* windowClass;
        const char* text;
        DWORD style;
        int width;
        LONG bottom;
    };
    m_editor.reset(cls->CreateObject());
    bool created = false;
    if (m_editor) {
        Shape shape{};
        if (combo) {
            auto* list = static_cast<CTreeOptionsCombo*>(m_editor.get());
            list->m_pOwnerTree = this;
            shape = {0, "ComboBox", "", list->GetEditorStyle(), list->GetEditorWidth(),
                     text.top + list->GetListHeight()};
        } else {
            auto* field = static_cast<CTreeOptionsEdit*>(m_editor.get());
            field->m_pOwnerTree = this;
            shape = {WS_EX_CLIENTEDGE, "Edit", value.c_str(), field->GetEditorStyle(),
                     field->GetEditorWidth(), text.bottom + 5};
        }
        // Right of the label, as wide as the editor asks.
        const RECT rect = {text.right + 2, text.top, text.right + 2 + shape.width, shape.bottom};
        created = m_editor->CreateEx(shape.exStyle, shape.windowClass, shape.text, shape.style,
                                     rect, m_hWnd, kEditorId);
    }
    if (!created) {
        // No editor holds the value: the item keeps it.
        DestroyInPlaceEditors();
        if (GetItemText(item) != original) SetItemText(item, original.c_str());
        return;
    }
    m_editor->SendMessage(WM_SETFONT, font, TRUE);
    if (combo) static_cast<CTreeOptionsCombo*>(m_editor.get())->SelectString(-1, value.c_str());
    m_hEditorItem = item;
}

void CTreeOptionsCtrl::EndInPlaceEdit() {
    if (!m_hEditorItem) return;
    // For a drop-down list this is the selected entry, empty if none.
    PutItemValue(m_hEditorItem, m_editor ? WindowText(m_editor->m_hWnd) : std::string());
}

void CTreeOptionsCtrl::DestroyInPlaceEditors() {
    if (m_editor) {
        m_editor->DestroyWindow();
        m_editor.reset();
    }
    m_hEditorItem = nullptr;
}
