// The in-place one-line edit field that an option tree item can carry. The
// tree creates it from its class descriptor, lays it right of the item's
// label and reads its text back when the editing ends.
#pragma once
#include "treeopts/editor_class.h"
#include "win/controls.h"

class CTreeOptionsCtrl;

class CTreeOptionsEdit : public win::CEdit {
public:
    static const EditorClass Class;
    static win::CWnd* CreateObject();

    CTreeOptionsEdit() = default;
    ~CTreeOptionsEdit() override = default;

    virtual DWORD GetEditorStyle() const;
    virtual int GetEditorWidth() const;

    CTreeOptionsCtrl* m_pOwnerTree = nullptr;  // not owned
};
