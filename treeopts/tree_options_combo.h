// The in-place drop-down list that an option tree item can carry. The tree
// creates it from its class descriptor, lays it right of the item's label and
// reads its text back when the editing ends.
#pragma once
#include "treeopts/editor_class.h"
#include "win/controls.h"

class CTreeOptionsCtrl;

class CTreeOptionsCombo : public win::CComboBox {
public:
    static const EditorClass Class;
    static win::CWnd* CreateObject();

    CTreeOptionsCombo() = default;
    ~CTreeOptionsCombo() override = default;

    virtual DWORD GetEditorStyle() const;
    virtual int GetEditorWidth() const;
    // Height of the box including its opened list.
    virtual int GetListHeight() const;

    CTreeOptionsCtrl* m_pOwnerTree = nullptr;  // not owned
};
