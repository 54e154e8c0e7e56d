#include "treeopts/editor_class.h"

bool EditorClass::IsDerivedFrom(const EditorClass* other) const {
    if (!other) return false;
    for (const EditorClass* c = this; c; c = c->base) {
        if (c == other) return true;
    }
    return false;
}
