#include "treeopts/tree_options_combo.h"

const EditorClass CTreeOptionsCombo::Class = {"CTreeOptionsCombo", nullptr,
                                              &CTreeOptionsCombo::CreateObject};

win::CWnd* CTreeOptionsCombo::CreateObject() { return new CTreeOptionsCombo; }

DWORD CTreeOptionsCombo::GetEditorStyle() const {
    return WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST;
}

int CTreeOptionsCombo::GetEditorWidth() const { return 100; }

int CTreeOptionsCombo::GetListHeight() const { return 100; }
