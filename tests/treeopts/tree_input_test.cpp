// Mouse and keyboard input on the option tree: hit zones, the right button,
// the space bar, pointer movement and the notifications the control takes.
#include <algorithm>
#include <functional>
#include <vector>

#include "tests/treeopts/tree_fixture.h"

namespace qltest {
namespace {

class Input : public TreeFixture {
protected:
    void SetUp() override {
        TreeFixture::SetUp();
        m_group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
        m_check = Tree().AddCheckItem("Kontrollk\xE4stchen", m_group, FALSE);
        m_parent = Tree().AddCheckItem("Mit Kind", m_group, TRUE);
        m_child = Tree().AddCheckItem("Kind", m_parent, FALSE);
        m_radios = Tree().AddGroupItem("Messenger", GroupImage, nullptr);
        m_radioOn = Tree().AddRadioItem("an", m_radios, TRUE);
        m_radioOff = Tree().AddRadioItem("aus", m_radios, FALSE);
        for (HTREEITEM item : {m_group, m_parent, m_radios}) Tree().Expand(item, TVE_EXPAND);
        Pump();
        m_owner.Clear();
    }

    bool Expanded(HTREEITEM item) {
        return (::SendMessageA(TreeWnd(), TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item),
                               TVIS_EXPANDED) &
                TVIS_EXPANDED) != 0;
    }
    bool Notified(UINT code) {
        return std::find(m_dlg.m_notifyCodes.begin(), m_dlg.m_notifyCodes.end(), code) !=
               m_dlg.m_notifyCodes.end();
    }

    HTREEITEM m_group = nullptr;
    HTREEITEM m_check = nullptr;
    HTREEITEM m_parent = nullptr;
    HTREEITEM m_child = nullptr;
    HTREEITEM m_radios = nullptr;
    HTREEITEM m_radioOn = nullptr;
    HTREEITEM m_radioOff = nullptr;
};

// Every zone of a row toggles an enabled check box and enables the apply
// button; disabled check boxes do not change at any zone.
TEST_F(Input, ClickZonesOfTheRowToggle) {
    const UINT zones[] = {TVHT_ONITEMLABEL, TVHT_ONITEMICON, TVHT_ONITEMINDENT, TVHT_ONITEMRIGHT};
    for (UINT zone : zones) {
        for (int from : {CheckOff, CheckOn, CheckMarked, CheckOffDisabled, CheckOnDisabled}) {
            SCOPED_TRACE(::testing::Message() << "zone " << zone << " from " << from);
            SetImage(m_check, from);
            m_owner.Clear();
            const POINT pt = Zone(m_check, zone);
            UINT flags = 0;
            ASSERT_EQ(HitTest(TreeWnd(), pt, &flags), m_check);
            ASSERT_EQ(flags, zone);
            LeftClick(TreeWnd(), pt);
            const bool enabled = from == CheckOff || from == CheckOn || from == CheckMarked;
            const int expected = !enabled ? from : (from == CheckOff ? CheckOn : CheckOff);
            EXPECT_EQ(Image(m_check), expected);
            EXPECT_EQ(m_owner.applies, enabled ? std::vector<bool>{true} : std::vector<bool>{});
        }
    }
}

TEST_F(Input, ExpandButtonDoesNotToggle) {
    const POINT button = Zone(m_parent, TVHT_ONITEMBUTTON);
    ASSERT_TRUE(Expanded(m_parent));
    LeftClick(TreeWnd(), button);
    EXPECT_EQ(Image(m_parent), CheckOn);
    EXPECT_TRUE(m_owner.applies.empty());
    EXPECT_FALSE(Expanded(m_parent)) << "the button still works: default processing ran";
    LeftClick(TreeWnd(), button);
    EXPECT_TRUE(Expanded(m_parent));
    EXPECT_EQ(Image(m_parent), CheckOn);
    // The same row's label does toggle.
    LeftClick(TreeWnd(), Label(m_parent));
    EXPECT_EQ(Image(m_parent), CheckOff);
}

// A quick second click arrives as a double click: it toggles like the
// first, at the same zones and with the same apply-button rule, so two
// clicks leave an enabled check box as it was.
TEST_F(Input, DoubleClickTogglesTwice) {
    ASSERT_TRUE(::GetClassLongA(TreeWnd(), GCL_STYLE) & CS_DBLCLKS);
    const UINT zones[] = {TVHT_ONITEMLABEL, TVHT_ONITEMICON, TVHT_ONITEMINDENT, TVHT_ONITEMRIGHT};
    struct Row {
        int from;
        int to;
        bool enabled;
    };
    const Row rows[] = {
        {CheckOff, CheckOff, true},          {CheckOn, CheckOn, true},
        {CheckMarked, CheckOn, true},        {CheckOffDisabled, CheckOffDisabled, false},
        {CheckOnDisabled, CheckOnDisabled, false},
    };
    for (UINT zone : zones) {
        for (const Row& row : rows) {
            SCOPED_TRACE(::testing::Message() << "zone " << zone << " from " << row.from);
            SetImage(m_check, row.from);
            m_owner.Clear();
            DoubleClick(TreeWnd(), Zone(m_check, zone));
            EXPECT_EQ(Image(m_check), row.to);
            EXPECT_TRUE(Expanded(m_group)) << "the group stays open";
            const std::vector<bool> twice = {true, true};
            EXPECT_EQ(m_owner.applies, row.enabled ? twice : std::vector<bool>());
        }
    }
    // A radio button goes on and stays on; the apply button is not asked.
    m_owner.Clear();
    DoubleClick(TreeWnd(), Label(m_radioOff));
    EXPECT_EQ(Image(m_radioOff), RadioOn);
    EXPECT_EQ(Image(m_radioOn), RadioOff);
    EXPECT_TRUE(m_owner.applies.empty());
}

TEST_F(Input, DoubleClickOnHeaderOrButtonKeepsTheTreesHandling) {
    ASSERT_TRUE(Expanded(m_group));
    DoubleClick(TreeWnd(), Label(m_group));
    EXPECT_FALSE(Expanded(m_group));
    EXPECT_EQ(Image(m_group), GroupImage);
    DoubleClick(TreeWnd(), Label(m_group));
    EXPECT_TRUE(Expanded(m_group));
    // The expand button of a check box's row toggles nothing.
    DoubleClick(TreeWnd(), Zone(m_parent, TVHT_ONITEMBUTTON));
    EXPECT_EQ(Image(m_parent), CheckOn);
    EXPECT_TRUE(m_owner.applies.empty());
}

TEST_F(Input, ClickOnDisabledItemStillSelectsIt) {
    for (int image : {CheckOnDisabled, CheckOffDisabled}) {
        SCOPED_TRACE(image);
        Tree().SelectItem(m_group);
        SetImage(m_check, image);
        LeftClick(TreeWnd(), Label(m_check));
        EXPECT_EQ(Image(m_check), image);
        EXPECT_EQ(Tree().GetSelectedItem(), m_check);
        EXPECT_TRUE(m_owner.applies.empty());
    }
}

TEST_F(Input, ClickOnHeaderOrNowhereChangesNothing) {
    LeftClick(TreeWnd(), Label(m_group));
    EXPECT_EQ(Image(m_group), GroupImage);
    EXPECT_EQ(Tree().GetSelectedItem(), m_group);
    LeftClick(TreeWnd(), EmptySpace());
    EXPECT_EQ(Image(m_check), CheckOff);
    EXPECT_EQ(Image(m_parent), CheckOn);
    EXPECT_EQ(Image(m_child), CheckOff);
    EXPECT_EQ(Image(m_radioOn), RadioOn);
    EXPECT_EQ(Image(m_radioOff), RadioOff);
    EXPECT_TRUE(m_owner.applies.empty());
}

TEST_F(Input, ClickSwitchesAnOffRadioButtonOn) {
    LeftClick(TreeWnd(), Zone(m_radioOff, TVHT_ONITEMICON));
    EXPECT_EQ(Image(m_radioOff), RadioOn);
    EXPECT_EQ(Image(m_radioOn), RadioOff);
    EXPECT_TRUE(m_owner.applies.empty());
}

TEST_F(Input, RightClickTable) {
    struct Row {
        int image;
        bool selects;
        bool menu;
    };
    const Row rows[] = {
        {CheckOff, true, false},         {CheckOn, true, false},     {CheckMarked, true, false},
        {CheckOffDisabled, true, false}, {CheckOnDisabled, true, true}, {RadioOff, false, false},
        {RadioOn, false, false},         {GroupImage, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.image);
        Tree().SelectItem(m_group);
        SetImage(m_check, row.image);
        m_owner.Clear();
        const POINT pt = Label(m_check);
        RightClick(TreeWnd(), pt);
        EXPECT_EQ(Image(m_check), row.image);
        EXPECT_EQ(Tree().GetSelectedItem(), row.selects ? m_check : m_group);
        if (row.menu) {
            ASSERT_EQ(m_owner.menus.size(), 1u);
            EXPECT_EQ(m_owner.menus[0].x, pt.x);
            EXPECT_EQ(m_owner.menus[0].y, pt.y);
            EXPECT_EQ(m_owner.menus[0].item, m_check);
        } else {
            EXPECT_TRUE(m_owner.menus.empty());
        }
        EXPECT_TRUE(m_owner.applies.empty());
    }
    // The right button never reaches the tree's own handling, which would
    // report NM_RCLICK to the dialog.
    EXPECT_FALSE(Notified(static_cast<UINT>(NM_RCLICK)));
}

TEST_F(Input, RightClickOverNoItemRemovesTheSelection) {
    SetImage(m_check, CheckOnDisabled);
    Tree().SelectItem(m_check);
    RightClick(TreeWnd(), EmptySpace());
    EXPECT_EQ(Tree().GetSelectedItem(), nullptr);
    EXPECT_TRUE(m_owner.menus.empty());
}

// The keyboard's context menu (the menu key, Shift+F10) asks the owner for
// the selected item's menu when it shows the green tick, below the item's
// text; a context menu with a point comes from the mouse, whose right button
// has its own handling.
TEST_F(Input, KeyboardMenuTable) {
    struct Press {
        const char* name;
        bool keyboard;  // the item's menu when it shows the green tick
        std::function<void(HWND)> press;
    };
    auto shiftF10 = [](bool shift, bool control) {
        return [shift, control](HWND tree) {
            BYTE keys[256] = {};
            ::GetKeyboardState(keys);
            keys[VK_SHIFT] = shift ? 0x80 : 0;
            keys[VK_CONTROL] = control ? 0x80 : 0;
            ::SetKeyboardState(keys);
            ::SendMessageA(tree, WM_SYSKEYDOWN, VK_F10, 0x00440001);
            ::SendMessageA(tree, WM_SYSKEYUP, VK_F10, 0xC0440001);
            keys[VK_SHIFT] = keys[VK_CONTROL] = 0;
            ::SetKeyboardState(keys);
        };
    };
    const Press presses[] = {
        {"menu key", true,
         [](HWND tree) {
             ::SendMessageA(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(-1, -1));
         }},
        {"Shift+F10", true, shiftF10(true, false)},
        {"F10", false, shiftF10(false, false)},
        {"Ctrl+Shift+F10", false, shiftF10(true, true)},
        {"mouse", false,
         [](HWND tree) {
             POINT p = {5, 5};
             ::ClientToScreen(tree, &p);
             ::SendMessageA(tree, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree), MAKELPARAM(p.x, p.y));
         }},
    };
    const int images[] = {CheckOff, CheckOn, CheckMarked, CheckOffDisabled, CheckOnDisabled,
                          RadioOff, RadioOn, GroupImage};
    for (const Press& press : presses) {
        for (int image : images) {
            SCOPED_TRACE(::testing::Message() << press.name << ", image " << image);
            SetImage(m_check, image);
            Tree().SelectItem(m_check);
            m_owner.Clear();
            press.press(TreeWnd());
            EXPECT_EQ(Image(m_check), image);
            EXPECT_EQ(Tree().GetSelectedItem(), m_check);
            if (press.keyboard && image == CheckOnDisabled) {
                const RECT text = ItemRect(TreeWnd(), m_check, true);
                ASSERT_EQ(m_owner.menus.size(), 1u);
                EXPECT_EQ(m_owner.menus[0].x, text.left);
                EXPECT_EQ(m_owner.menus[0].y, text.bottom);
                EXPECT_EQ(m_owner.menus[0].item, m_check);
            } else {
                EXPECT_TRUE(m_owner.menus.empty());
            }
        }
    }
    // With nothing selected there is no item to ask for.
    SetImage(m_check, CheckOnDisabled);
    Tree().SelectItem(nullptr);
    m_owner.Clear();
    presses[0].press(TreeWnd());
    presses[1].press(TreeWnd());
    EXPECT_TRUE(m_owner.menus.empty());
}

// The window's own keys pass through the tree to the system's handling: a
// lone F10 or Alt opens the menu bar, Alt+F4 closes the window, while Alt
// together with another key opens nothing and Shift+F10 stays the tree's.
TEST_F(Input, WindowKeysReachTheWindow) {
    struct Key {
        UINT message;
        WPARAM key;
        DWORD data;  // scan code, Alt held, previous state, release
    };
    const Key altDown = {WM_SYSKEYDOWN, VK_MENU, 0x20380001};
    const Key altUp = {WM_SYSKEYUP, VK_MENU, 0xC0380001};
    const Key altReleasedAfterAnother = {WM_KEYUP, VK_MENU, 0xC0380001};
    const struct Row {
        const char* name;
        bool shift;
        int image;  // of the selected item
        std::vector<Key> keys;
        std::vector<WPARAM> commands;
        size_t menus;
    } rows[] = {
        {"F10", false, CheckOn,
         {{WM_SYSKEYDOWN, VK_F10, 0x00440001}, {WM_SYSKEYUP, VK_F10, 0xC0440001}}, {SC_KEYMENU}, 0},
        {"Alt", false, CheckOn, {altDown, altUp}, {SC_KEYMENU}, 0},
        {"Alt+Down", false, CheckOn,
         {altDown, {WM_SYSKEYDOWN, VK_DOWN, 0x21500001}, {WM_SYSKEYUP, VK_DOWN, 0xE1500001},
          altReleasedAfterAnother},
         {}, 0},
        {"Alt+F4", false, CheckOn,
         {altDown, {WM_SYSKEYDOWN, VK_F4, 0x203E0001}, {WM_SYSKEYUP, VK_F4, 0xE03E0001},
          altReleasedAfterAnother},
         {SC_CLOSE}, 0},
        {"Shift+F10 on a green tick", true, CheckOnDisabled,
         {{WM_SYSKEYDOWN, VK_F10, 0x00440001}, {WM_SYSKEYUP, VK_F10, 0xC0440001}}, {}, 1},
        {"Shift+F10 elsewhere", true, CheckOn,
         {{WM_SYSKEYDOWN, VK_F10, 0x00440001}, {WM_SYSKEYUP, VK_F10, 0xC0440001}}, {}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetImage(m_check, row.image);
        Tree().SelectItem(m_check);
        m_dlg.m_sysCommands.clear();
        m_owner.Clear();
        BYTE keys[256] = {};
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = row.shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        for (const Key& key : row.keys) {
            ::SendMessageA(TreeWnd(), key.message, key.key, static_cast<LPARAM>(key.data));
        }
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
        Pump();  // Alt+F4's close is posted
        EXPECT_EQ(m_dlg.m_sysCommands, row.commands);
        EXPECT_EQ(m_owner.menus.size(), row.menus);
        EXPECT_EQ(Image(m_check), row.image);
    }
}

// The owner hears of the selections the user makes, by key or by click,
// not of those made through the control's own operations.
TEST_F(Input, SelectionByTheUserIsReported) {
    Tree().SelectItem(m_group);
    Pump();
    EXPECT_TRUE(m_owner.selections.empty()) << "selected by the owner itself";
    ::SendMessageA(TreeWnd(), WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_EQ(m_owner.selections, (std::vector<HTREEITEM>{m_check}));
    ::SendMessageA(TreeWnd(), WM_KEYDOWN, VK_DOWN, 0);
    ::SendMessageA(TreeWnd(), WM_KEYDOWN, VK_UP, 0);
    Pump();
    EXPECT_EQ(m_owner.selections, (std::vector<HTREEITEM>{m_check, m_parent, m_check}));
    m_owner.Clear();
    LeftClick(TreeWnd(), Label(m_radioOff));
    EXPECT_EQ(m_owner.selections, (std::vector<HTREEITEM>{m_radioOff}));
    m_owner.Clear();
    Tree().SelectItem(m_check);
    RightClick(TreeWnd(), Label(m_parent));  // selects it through the control
    EXPECT_TRUE(m_owner.selections.empty());
}

TEST_F(Input, SpaceBarTable) {
    struct Row {
        int from;
        int to;
    };
    // An enabled check box toggles; an enabled radio button goes on; all
    // else is left alone.
    const Row rows[] = {
        {CheckOff, CheckOn},         {CheckOn, CheckOff},         {CheckMarked, CheckOff},
        {CheckOffDisabled, CheckOffDisabled}, {CheckOnDisabled, CheckOnDisabled},
        {RadioOff, RadioOn},         {RadioOn, RadioOn},          {RadioOffDisabled, RadioOffDisabled},
        {GroupImage, GroupImage},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        SetImage(m_check, row.from);
        Tree().SelectItem(m_check);
        Char(TreeWnd(), ' ');
        EXPECT_EQ(Image(m_check), row.to);
    }
    EXPECT_TRUE(m_owner.applies.empty()) << "the keyboard does not enable the apply button";
}

TEST_F(Input, SpaceWithoutSelectionChangesNothing) {
    Tree().SelectItem(nullptr);
    ASSERT_EQ(Tree().GetSelectedItem(), nullptr);
    Char(TreeWnd(), ' ');
    EXPECT_EQ(Image(m_check), CheckOff);
    EXPECT_EQ(Image(m_parent), CheckOn);
    EXPECT_EQ(Image(m_child), CheckOff);
    EXPECT_EQ(Image(m_radioOn), RadioOn);
    EXPECT_EQ(Image(m_radioOff), RadioOff);
}

// Other characters go on to the tree: its incremental search moves the
// selection to the item that begins with the letter.
TEST_F(Input, OtherCharactersGoToTheTree) {
    Tree().SelectItem(m_check);
    Char(TreeWnd(), 'M');
    EXPECT_EQ(Image(m_check), CheckOff);
    EXPECT_EQ(Tree().GetSelectedItem(), m_parent);  // "Mit Kind"
}

TEST_F(Input, HoverIsReportedOncePerChange) {
    const POINT checkLabel = Label(m_check);
    const POINT checkIcon = Zone(m_check, TVHT_ONITEMICON);
    const POINT checkRight = Zone(m_check, TVHT_ONITEMRIGHT);
    const POINT groupLabel = Label(m_group);
    MouseMove(TreeWnd(), checkLabel);
    MouseMove(TreeWnd(), checkIcon);
    MouseMove(TreeWnd(), checkRight);
    MouseMove(TreeWnd(), checkLabel);
    EXPECT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{m_check}));
    MouseMove(TreeWnd(), groupLabel);
    MouseMove(TreeWnd(), EmptySpace());
    MouseMove(TreeWnd(), POINT{EmptySpace().x - 5, EmptySpace().y});
    EXPECT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{m_check, m_group, nullptr}));
    MouseMove(TreeWnd(), checkLabel);
    EXPECT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{m_check, m_group, nullptr, m_check}));
    EXPECT_TRUE(m_owner.menus.empty());
    EXPECT_TRUE(m_owner.applies.empty());
}

// The tree hands the handles of deleted items to new ones. Once the item
// under the pointer is deleted, the new item at that place is reported as
// soon as the pointer moves, even when it got the old handle.
TEST_F(Input, HoverStartsAfreshAfterItsItemIsDeleted) {
    const POINT pt = Label(m_check);
    MouseMove(TreeWnd(), pt);
    ASSERT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{m_check}));
    Tree().DeleteAllItems();
    const HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
    const HTREEITEM check = Tree().AddCheckItem("Neu", group, FALSE);
    Tree().Expand(group, TVE_EXPAND);
    Pump();
    ASSERT_EQ(HitTest(TreeWnd(), pt, nullptr), check);
    m_owner.Clear();
    MouseMove(TreeWnd(), pt);
    EXPECT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{check}));

    // One item deleted on its own, as the support account's item is.
    Tree().DeleteItem(check);
    const HTREEITEM added = Tree().AddCheckItem("Danach", group, FALSE);
    Pump();
    ASSERT_EQ(HitTest(TreeWnd(), pt, nullptr), added);
    MouseMove(TreeWnd(), pt);
    EXPECT_EQ(m_owner.hovers, (std::vector<HTREEITEM>{check, added}));
}

// The control takes the reflected TVN_SELCHANGED and NM_CLICK and nothing
// else: the dialog still sees the tree's other notifications.
TEST_F(Input, TakesOnlySelectionChangeAndClick) {
    m_dlg.m_notifyCodes.clear();
    Tree().SelectItem(m_check);
    LeftClick(TreeWnd(), Label(m_parent));
    EXPECT_TRUE(Notified(TVN_SELCHANGINGA) || Notified(TVN_SELCHANGINGW));
    EXPECT_FALSE(Notified(TVN_SELCHANGEDA));
    EXPECT_FALSE(Notified(TVN_SELCHANGEDW));
    EXPECT_FALSE(Notified(static_cast<UINT>(NM_CLICK)));
    EXPECT_EQ(Tree().GetSelectedItem(), m_parent);

    // Both handlers answer 0.
    NMTREEVIEWA nm = {};
    nm.hdr.hwndFrom = TreeWnd();
    nm.hdr.idFrom = static_cast<UINT_PTR>(::GetDlgCtrlID(TreeWnd()));
    for (UINT code : {static_cast<UINT>(TVN_SELCHANGEDA), static_cast<UINT>(NM_CLICK)}) {
        nm.hdr.code = code;
        nm.itemNew.hItem = m_check;
        ::SetWindowLongPtrA(m_dlg.m_hWnd, DWLP_MSGRESULT, 77);
        EXPECT_EQ(::SendMessageA(m_dlg.m_hWnd, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm)),
                  0);
    }
}

}  // namespace
}  // namespace qltest
