// A class descriptor for the in-place editors: the tree keeps the address of
// one in an item's data word to say which editor the item gets. It knows its
// base, so the tree can ask whether a class derives from the combo or the
// edit field, and it can create an instance of its class.
#pragma once

namespace win {
class CWnd;
}

struct EditorClass {
    const char* className;
    const EditorClass* base;     // null for the first class of a line
    win::CWnd* (*create)();      // a new object of the class, owned by the caller

    // True for this class itself and for every class derived from base.
    bool IsDerivedFrom(const EditorClass* other) const;
    win::CWnd* CreateObject() const { return create ? create() : nullptr; }
};
