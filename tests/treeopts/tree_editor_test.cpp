// The in-place editors of the option tree: opening on selection change and
// click, the value split at ": ", committing on selection change and
// scrolling, dropping on destruction, and where the editor lies.
#include <algorithm>

#include "tests/treeopts/tree_fixture.h"
#include "treeopts/tree_options_combo.h"
#include "treeopts/tree_options_edit.h"

namespace qltest {
namespace {

// What the tree asked for when it created an editor window.
struct CreateRecord {
    std::string className;
    std::string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect = {};
    HWND parent = nullptr;
    UINT_PTR id = 0;
};
CreateRecord Record(const CREATESTRUCTA& cs) {
    CreateRecord r;
    r.className = cs.lpszClass ? cs.lpszClass : "";
    r.text = cs.lpszName ? cs.lpszName : "";
    r.style = static_cast<DWORD>(cs.style);
    r.exStyle = cs.dwExStyle;
    r.rect = RECT{cs.x, cs.y, cs.x + cs.cx, cs.y + cs.cy};
    r.parent = cs.hwndParent;
    r.id = reinterpret_cast<UINT_PTR>(cs.hMenu);
    return r;
}

// A combo that fills its list when its window is created, so that the tree's
// selection of the value can be seen.
class FilledCombo : public CTreeOptionsCombo {
public:
    static const EditorClass Class;
    static win::CWnd* Create() { return new FilledCombo; }
    static CreateRecord s_created;

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override {
        s_created = Record(cs);
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override {
        const LRESULT r = Default();
        if (message == WM_CREATE && r == 0) {
            InsertString(-1, "fast");
            InsertString(-1, "slow");
        }
        return r;
    }
};
CreateRecord FilledCombo::s_created;
const EditorClass FilledCombo::Class = {"FilledCombo", &CTreeOptionsCombo::Class,
                                        &FilledCombo::Create};

// A wider edit field that counts its live objects.
class CountingEdit : public CTreeOptionsEdit {
public:
    static const EditorClass Class;
    static win::CWnd* Create() { return new CountingEdit; }
    static int s_live;
    CountingEdit() { ++s_live; }
    ~CountingEdit() override { --s_live; }
    int GetEditorWidth() const override { return 150; }
    static CreateRecord s_created;

protected:
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override {
        s_created = Record(cs);
        return TRUE;
    }
};
int CountingEdit::s_live = 0;
CreateRecord CountingEdit::s_created;
const EditorClass CountingEdit::Class = {"CountingEdit", &CTreeOptionsEdit::Class,
                                         &CountingEdit::Create};

// Editors whose window cannot be made, and one whose object cannot be.
template <class Base>
class Refusing : public Base {
public:
    static const EditorClass Class;
    static win::CWnd* Create() { return new Refusing; }

protected:
    BOOL PreCreateWindow(CREATESTRUCTA&) override { return FALSE; }
};
template <class Base>
const EditorClass Refusing<Base>::Class = {"Refusing", &Base::Class, &Refusing::Create};
using RefusingEdit = Refusing<CTreeOptionsEdit>;
using RefusingCombo = Refusing<CTreeOptionsCombo>;
const EditorClass kNoObject = {"NoObject", &CTreeOptionsEdit::Class, nullptr};

// Descends from neither editor: such data opens nothing.
const EditorClass kUnrelated = {"Unrelated", nullptr, nullptr};

DWORD_PTR DataOf(const EditorClass& cls) { return reinterpret_cast<DWORD_PTR>(&cls); }

class Editor : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        CountingEdit::s_live = 0;
        m_group = Tree().AddGroupItem("Einstellungen", GroupImage, nullptr);
        m_timeout = Add("Timeout: 30", CTreeOptionsEdit::Class);
        m_name = Add("Name", CTreeOptionsEdit::Class);
        m_abc = Add("A: b: c", CTreeOptionsEdit::Class);
        m_mode = Add("Mode: slow", FilledCombo::Class);
        m_empty = Add("Leer: x", CTreeOptionsCombo::Class);
        m_wide = Add("Breit: w", CountingEdit::Class);
        m_unrelated = Add("Fremd: f", kUnrelated);
        m_plain = Tree().AddCheckItem("Ohne Editor: 1", m_group, FALSE);
        m_other = Tree().AddGroupItem("Weitere", GroupImage, nullptr);
        Tree().AddCheckItem("Darunter", m_other, FALSE);
        Tree().Expand(m_group, TVE_EXPAND);
        Tree().SelectItem(m_group);
        Pump();
    }
    void TearDown() override {
        TreeFixture::TearDown();
        ParkCursor();
    }
    HTREEITEM Add(const char* text, const EditorClass& cls) {
        HTREEITEM item = Tree().AddCheckItem(text, m_group, FALSE);
        Tree().SetItemData(item, DataOf(cls));
        return item;
    }
    std::string Text(HTREEITEM item) { return Tree().GetItemText(item); }
    HWND EditorWnd() { return ::GetDlgItem(TreeWnd(), 100); }
    int EditorCount() {
        int n = 0;
        for (HWND c = ::GetWindow(TreeWnd(), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
            n += ::GetDlgCtrlID(c) == 100;
        }
        return n;
    }
    static std::string WindowText(HWND hwnd) {
        char buf[256] = {};
        ::GetWindowTextA(hwnd, buf, sizeof buf);
        return buf;
    }
    static std::string ClassOf(HWND hwnd) {
        char buf[64] = {};
        ::GetClassNameA(hwnd, buf, sizeof buf);
        return buf;
    }
    RECT RectInTree(HWND hwnd) {
        RECT r;
        ::GetWindowRect(hwnd, &r);
        ::MapWindowPoints(nullptr, TreeWnd(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    HTREEITEM m_group = nullptr;
    HTREEITEM m_timeout = nullptr;
    HTREEITEM m_name = nullptr;
    HTREEITEM m_abc = nullptr;
    HTREEITEM m_mode = nullptr;
    HTREEITEM m_empty = nullptr;
    HTREEITEM m_wide = nullptr;
    HTREEITEM m_unrelated = nullptr;
    HTREEITEM m_plain = nullptr;
    HTREEITEM m_other = nullptr;  // a second, collapsed group
};

TEST_F(Editor, DescriptorsKnowTheirLine) {
    EXPECT_TRUE(CTreeOptionsCombo::Class.IsDerivedFrom(&CTreeOptionsCombo::Class));
    EXPECT_TRUE(FilledCombo::Class.IsDerivedFrom(&CTreeOptionsCombo::Class));
    EXPECT_FALSE(FilledCombo::Class.IsDerivedFrom(&CTreeOptionsEdit::Class));
    EXPECT_FALSE(CTreeOptionsCombo::Class.IsDerivedFrom(&FilledCombo::Class));
    EXPECT_TRUE(CountingEdit::Class.IsDerivedFrom(&CTreeOptionsEdit::Class));
    EXPECT_FALSE(CTreeOptionsEdit::Class.IsDerivedFrom(nullptr));
    EXPECT_STREQ(CTreeOptionsCombo::Class.className, "CTreeOptionsCombo");
    EXPECT_STREQ(CTreeOptionsEdit::Class.className, "CTreeOptionsEdit");
    win::CWnd* combo = CTreeOptionsCombo::Class.CreateObject();
    ASSERT_NE(dynamic_cast<CTreeOptionsCombo*>(combo), nullptr);
    EXPECT_EQ(static_cast<CTreeOptionsCombo*>(combo)->m_pOwnerTree, nullptr);
    EXPECT_EQ(static_cast<CTreeOptionsCombo*>(combo)->GetEditorStyle(), 0x50200003u);
    EXPECT_EQ(static_cast<CTreeOptionsCombo*>(combo)->GetEditorWidth(), 100);
    EXPECT_EQ(static_cast<CTreeOptionsCombo*>(combo)->GetListHeight(), 100);
    delete combo;
    win::CWnd* edit = CTreeOptionsEdit::Class.CreateObject();
    ASSERT_NE(dynamic_cast<CTreeOptionsEdit*>(edit), nullptr);
    EXPECT_EQ(static_cast<CTreeOptionsEdit*>(edit)->GetEditorStyle(), 0x50000080u);
    EXPECT_EQ(static_cast<CTreeOptionsEdit*>(edit)->GetEditorWidth(), 100);
    delete edit;
}

TEST_F(Editor, TimeoutEditedTo45) {
    Tree().SelectItem(m_timeout);
    EXPECT_EQ(Text(m_timeout), "Timeout: ");
    HWND edit = EditorWnd();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(ClassOf(edit), "Edit");
    EXPECT_EQ(WindowText(edit), "30");
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(edit, GWL_STYLE));
    EXPECT_EQ(style & 0x50000080u, 0x50000080u);
    EXPECT_TRUE(::GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_EQ(::SendMessageA(edit, WM_GETFONT, 0, 0), ::SendMessageA(TreeWnd(), WM_GETFONT, 0, 0));
    EXPECT_NE(::GetFocus(), edit) << "the editor is not given the focus";
    ::SetWindowTextA(edit, "45");
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_timeout), "Timeout: 45");
    EXPECT_EQ(Text(m_plain), "Ohne Editor: 1") << "the text goes to the edited item";
    EXPECT_EQ(EditorWnd(), nullptr);
    EXPECT_FALSE(::IsWindow(edit));
}

TEST_F(Editor, NameWithoutSeparator) {
    Tree().SelectItem(m_name);
    EXPECT_EQ(Text(m_name), "Name: ");
    ASSERT_NE(EditorWnd(), nullptr);
    EXPECT_EQ(WindowText(EditorWnd()), "");
    ::SetWindowTextA(EditorWnd(), "x");
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_name), "Name: x");

    Tree().SelectItem(m_name);
    ASSERT_NE(EditorWnd(), nullptr);
    EXPECT_EQ(WindowText(EditorWnd()), "x");
    ::SetWindowTextA(EditorWnd(), "");
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_name), "Name: ");
}

TEST_F(Editor, FirstSeparatorCounts) {
    Tree().SelectItem(m_abc);
    EXPECT_EQ(Text(m_abc), "A: ");
    ASSERT_NE(EditorWnd(), nullptr);
    EXPECT_EQ(WindowText(EditorWnd()), "b: c");
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_abc), "A: b: c");
}

TEST_F(Editor, TakeAndPutItemValue) {
    struct Case {
        const char* text;
        const char* value;
        const char* label;
    };
    const Case cases[] = {
        {"Timeout: 30", "30", "Timeout: "}, {"Name", "", "Name: "},   {"A: b: c", "b: c", "A: "},
        {": x", "x", ": "},                 {"a:b", "", "a:b: "},     {"Ende: ", "", "Ende: "},
    };
    HTREEITEM item = Tree().AddCheckItem("", nullptr, FALSE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Tree().SetItemText(item, c.text);
        EXPECT_EQ(Tree().TakeItemValue(item), c.value);
        EXPECT_EQ(Text(item), c.label);
        Tree().PutItemValue(item, c.value);
        EXPECT_EQ(Text(item), std::string(c.label) + c.value);
    }
    Tree().SetItemText(item, "Ohne");
    Tree().PutItemValue(item, "v");
    EXPECT_EQ(Text(item), "Ohne: v");
}

TEST_F(Editor, ComboSelectsTheValueAndCommitsTheSelection) {
    Tree().SelectItem(m_mode);
    EXPECT_EQ(Text(m_mode), "Mode: ");
    HWND combo = EditorWnd();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(ClassOf(combo), "ComboBox");
    EXPECT_EQ(FilledCombo::s_created.className, "ComboBox");
    EXPECT_EQ(FilledCombo::s_created.style, 0x50200003u);
    EXPECT_EQ(FilledCombo::s_created.exStyle, 0u);
    EXPECT_EQ(FilledCombo::s_created.parent, TreeWnd());
    EXPECT_EQ(FilledCombo::s_created.id, 100u);
    EXPECT_EQ(::SendMessageA(combo, WM_GETFONT, 0, 0), ::SendMessageA(TreeWnd(), WM_GETFONT, 0, 0));
    EXPECT_EQ(::SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);  // "slow"
    ::SendMessageA(combo, CB_SETCURSEL, 0, 0);
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_mode), "Mode: fast");
    EXPECT_EQ(EditorWnd(), nullptr);
}

TEST_F(Editor, EmptyComboCommitsAnEmptyValue) {
    Tree().SelectItem(m_empty);
    EXPECT_EQ(Text(m_empty), "Leer: ");
    HWND combo = EditorWnd();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(::SendMessageA(combo, CB_GETCOUNT, 0, 0), 0);
    Tree().SelectItem(m_plain);
    EXPECT_EQ(Text(m_empty), "Leer: ");
}

TEST_F(Editor, EditorLiesRightOfTheLabel) {
    Tree().SelectItem(m_timeout);
    ASSERT_NE(EditorWnd(), nullptr);
    // The label rectangle as it is while the editor is open ("Timeout: ").
    RECT text = ItemRect(TreeWnd(), m_timeout, true);
    RECT r = RectInTree(EditorWnd());
    EXPECT_EQ(r.left, text.right + 2);
    EXPECT_EQ(r.top, text.top);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom, text.bottom + 5);

    Tree().SelectItem(m_wide);  // a derived class chooses its width
    ASSERT_NE(EditorWnd(), nullptr);
    text = ItemRect(TreeWnd(), m_wide, true);
    r = RectInTree(EditorWnd());
    EXPECT_EQ(r.left, text.right + 2);
    EXPECT_EQ(r.right - r.left, 150);
    const CreateRecord& edit = CountingEdit::s_created;
    EXPECT_EQ(edit.className, "Edit");
    EXPECT_EQ(edit.text, "w");
    EXPECT_EQ(edit.style, 0x50000080u);
    EXPECT_EQ(edit.exStyle, static_cast<DWORD>(WS_EX_CLIENTEDGE));
    EXPECT_EQ(edit.parent, TreeWnd());
    EXPECT_EQ(edit.id, 100u);
    EXPECT_EQ(edit.rect.left, text.right + 2);
    EXPECT_EQ(edit.rect.top, text.top);
    EXPECT_EQ(edit.rect.right, text.right + 2 + 150);
    EXPECT_EQ(edit.rect.bottom, text.bottom + 5);

    Tree().SelectItem(m_mode);
    ASSERT_NE(EditorWnd(), nullptr);
    text = ItemRect(TreeWnd(), m_mode, true);
    r = RectInTree(EditorWnd());
    EXPECT_EQ(r.left, text.right + 2);
    EXPECT_EQ(r.top, text.top);
    EXPECT_EQ(r.right - r.left, 100);
    // The height asked for is that of the box with its list opened; the
    // closed box is lower.
    const CreateRecord& combo = FilledCombo::s_created;
    EXPECT_EQ(combo.rect.left, text.right + 2);
    EXPECT_EQ(combo.rect.top, text.top);
    EXPECT_EQ(combo.rect.right - combo.rect.left, 100);
    EXPECT_EQ(combo.rect.bottom - combo.rect.top, 100);
    EXPECT_LT(r.bottom - r.top, 100);
}

TEST_F(Editor, SelectionMovesFromEditorToEditor) {
    Tree().SelectItem(m_timeout);
    ::SetWindowTextA(EditorWnd(), "31");
    Tree().SelectItem(m_abc);
    EXPECT_EQ(Text(m_timeout), "Timeout: 31");
    EXPECT_EQ(Text(m_abc), "A: ");
    EXPECT_EQ(EditorCount(), 1);
    EXPECT_EQ(WindowText(EditorWnd()), "b: c");
}

TEST_F(Editor, DataOfNeitherClassOpensNothing) {
    Tree().SelectItem(m_unrelated);
    EXPECT_EQ(EditorWnd(), nullptr);
    EXPECT_EQ(Text(m_unrelated), "Fremd: f");
    Tree().SelectItem(m_plain);
    EXPECT_EQ(EditorWnd(), nullptr);
    EXPECT_EQ(Text(m_plain), "Ohne Editor: 1");
    EXPECT_EQ(Text(m_unrelated), "Fremd: f");
}

TEST_F(Editor, ScrollingCommits) {
    for (UINT message : {static_cast<UINT>(WM_VSCROLL), static_cast<UINT>(WM_HSCROLL)}) {
        SCOPED_TRACE(message);
        Tree().SelectItem(m_plain);
        Tree().SetItemText(m_timeout, "Timeout: 30");
        Tree().SelectItem(m_timeout);
        ASSERT_NE(EditorWnd(), nullptr);
        ::SetWindowTextA(EditorWnd(), "45");
        ::SendMessageA(TreeWnd(), message, SB_LINEDOWN, 0);
        EXPECT_EQ(Text(m_timeout), "Timeout: 45");
        EXPECT_EQ(EditorWnd(), nullptr);
        // Scrolling with no editor open does no harm.
        ::SendMessageA(TreeWnd(), message, SB_LINEUP, 0);
        EXPECT_EQ(Text(m_timeout), "Timeout: 45");
    }
}

TEST_F(Editor, DestroyingTheTreeDropsTheValue) {
    Tree().SelectItem(m_wide);
    HWND edit = EditorWnd();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(CountingEdit::s_live, 1);
    m_dlg.m_deletedTexts.clear();
    ::DestroyWindow(TreeWnd());
    EXPECT_FALSE(::IsWindow(edit));
    EXPECT_EQ(CountingEdit::s_live, 0) << "the editor object is freed";
    auto it = std::find_if(m_dlg.m_deletedTexts.begin(), m_dlg.m_deletedTexts.end(),
                           [&](const auto& e) { return e.first == m_wide; });
    ASSERT_NE(it, m_dlg.m_deletedTexts.end());
    EXPECT_EQ(it->second, "Breit: ") << "label and separator only; the value is lost";
}

TEST_F(Editor, ClickOpensTheEditorOnce) {
    LeftClick(TreeWnd(), Label(m_timeout));
    EXPECT_EQ(Tree().GetSelectedItem(), m_timeout);
    ASSERT_EQ(EditorCount(), 1);
    HWND first = EditorWnd();
    EXPECT_EQ(WindowText(first), "30");
    EXPECT_EQ(Text(m_timeout), "Timeout: ");
    LeftClick(TreeWnd(), Label(m_timeout));
    EXPECT_EQ(EditorCount(), 1);
    EXPECT_EQ(EditorWnd(), first) << "no second editor";
    EXPECT_EQ(WindowText(first), "30");
    EXPECT_EQ(Text(m_timeout), "Timeout: ");
}

// With the item already selected and no editor open, only the click can
// open one, and only on the label or icon.
TEST_F(Editor, ClickOnSelectedItemOpensWhenIdle) {
    Tree().SelectItem(m_timeout);
    ::SendMessageA(TreeWnd(), WM_VSCROLL, SB_LINEUP, 0);  // commits and closes
    ASSERT_EQ(EditorWnd(), nullptr);
    ASSERT_EQ(Tree().GetSelectedItem(), m_timeout);
    ASSERT_EQ(Text(m_timeout), "Timeout: 30");

    LeftClick(TreeWnd(), Zone(m_timeout, TVHT_ONITEMRIGHT));
    EXPECT_EQ(EditorWnd(), nullptr) << "right of the label is not on the item";
    LeftClick(TreeWnd(), Zone(m_timeout, TVHT_ONITEMICON));
    ASSERT_NE(EditorWnd(), nullptr);
    EXPECT_EQ(WindowText(EditorWnd()), "30");
    EXPECT_EQ(Text(m_timeout), "Timeout: ");
}

// Whatever moves the rows under an open editor ends the editing with the
// value written back, as scrolling does.
TEST_F(Editor, RowsMovingCommit) {
    enum Action { Wheel, ExpandButton, ExpandCall, Resize };
    struct Case {
        const char* what;
        Action action;
    };
    const Case cases[] = {
        {"wheel", Wheel},
        {"expand button", ExpandButton},
        {"expand call", ExpandCall},
        {"resize", Resize},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree().SelectItem(m_plain);
        Tree().SetItemText(m_timeout, "Timeout: 30");
        Tree().SelectItem(m_timeout);
        ASSERT_NE(EditorWnd(), nullptr);
        ::SetWindowTextA(EditorWnd(), "45");
        RECT client;
        ::GetClientRect(TreeWnd(), &client);
        switch (c.action) {
            case Wheel:
                ::SendMessageA(TreeWnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), 0);
                break;
            case ExpandButton:
                LeftClick(TreeWnd(), Zone(m_other, TVHT_ONITEMBUTTON));
                break;
            case ExpandCall:
                Tree().Expand(m_other, TVE_TOGGLE);
                break;
            case Resize:
                ::SetWindowPos(TreeWnd(), nullptr, 0, 0, client.right - 10, client.bottom - 10,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                break;
        }
        Pump();
        EXPECT_EQ(Tree().GetSelectedItem(), m_timeout);
        EXPECT_EQ(Text(m_timeout), "Timeout: 45");
        EXPECT_EQ(EditorWnd(), nullptr);
    }
}

// Opening an editor while one is open: the first hands its value back and
// goes, so that one editor exists.
TEST_F(Editor, SecondEditorReplacesTheFirst) {
    Tree().SelectItem(m_wide);
    ASSERT_EQ(CountingEdit::s_live, 1);
    ::SetWindowTextA(EditorWnd(), "v2");
    Tree().BeginInPlaceEdit(m_timeout);
    EXPECT_EQ(CountingEdit::s_live, 0) << "the first editor object is freed";
    EXPECT_EQ(EditorCount(), 1);
    EXPECT_EQ(Text(m_wide), "Breit: v2");
    EXPECT_EQ(Text(m_timeout), "Timeout: ");
    EXPECT_EQ(WindowText(EditorWnd()), "30");
    Tree().BeginInPlaceEdit(m_mode);  // an edit field, then a combo
    EXPECT_EQ(EditorCount(), 1);
    EXPECT_EQ(ClassOf(EditorWnd()), "ComboBox");
    EXPECT_EQ(Text(m_timeout), "Timeout: 30");
}

// An editor that cannot be made leaves the item's text whole.
TEST_F(Editor, FailedEditorKeepsTheValue) {
    struct Case {
        const char* text;
        const EditorClass* cls;
    };
    const Case cases[] = {
        {"Port: 8080", &RefusingEdit::Class},
        {"Name", &RefusingEdit::Class},
        {"Modus: an", &RefusingCombo::Class},
        {"Objekt: 1", &kNoObject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const HTREEITEM item = Add(c.text, *c.cls);
        Tree().SelectItem(item);
        EXPECT_EQ(Text(item), c.text);
        EXPECT_EQ(EditorWnd(), nullptr);
        Tree().SelectItem(m_plain);
        EXPECT_EQ(Text(item), c.text);
        EXPECT_EQ(Text(m_plain), "Ohne Editor: 1");
    }
    // The tree still opens a working editor afterwards.
    Tree().SelectItem(m_timeout);
    ASSERT_NE(EditorWnd(), nullptr);
    EXPECT_EQ(WindowText(EditorWnd()), "30");
}

// The tree hands a deleted item's handle to the next new item: an editor
// whose item is deleted closes without writing anywhere.
TEST_F(Editor, DeletingTheEditedItemClosesItsEditor) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "all items" : "one item");
        Tree().SelectItem(m_wide);
        HWND edit = EditorWnd();
        ASSERT_NE(edit, nullptr);
        ::SetWindowTextA(edit, "45");
        if (all) {
            Tree().DeleteAllItems();
            m_group = Tree().AddGroupItem("Einstellungen", GroupImage, nullptr);
            m_plain = Tree().AddCheckItem("Ohne Editor: 1", m_group, FALSE);
        } else {
            Tree().DeleteItem(m_wide);
        }
        EXPECT_FALSE(::IsWindow(edit));
        EXPECT_EQ(CountingEdit::s_live, 0);
        const HTREEITEM fresh = Tree().AddCheckItem("Neu: 1", m_group, FALSE);
        m_wide = Add("Breit: w", CountingEdit::Class);
        Tree().Expand(m_group, TVE_EXPAND);
        Tree().SelectItem(m_plain);
        EXPECT_EQ(Text(fresh), "Neu: 1");
        EXPECT_EQ(Text(m_plain), "Ohne Editor: 1");
        EXPECT_EQ(Text(m_wide), "Breit: w");
        EXPECT_EQ(EditorWnd(), nullptr);
    }
}

}  // namespace
}  // namespace qltest
