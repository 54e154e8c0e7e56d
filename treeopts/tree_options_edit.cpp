#include "treeopts/tree_options_edit.h"

const EditorClass CTreeOptionsEdit::Class = {"CTreeOptionsEdit", nullptr,
                                             &CTreeOptionsEdit::CreateObject};

win::CWnd* CTreeOptionsEdit::CreateObject() { return new CTreeOptionsEdit; }

DWORD CTreeOptionsEdit::GetEditorStyle() const { return WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL; }

int CTreeOptionsEdit::GetEditorWidth() const { return 100; }
