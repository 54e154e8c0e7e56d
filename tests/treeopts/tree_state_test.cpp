// The option tree's state model: predicates on the image, building, and the
// transition tables of check boxes and radio buttons, on a real tree view.
#include <cstdlib>
#include <set>

#include "tests/treeopts/tree_fixture.h"

namespace qltest {
namespace {

using State = TreeFixture;

TEST_F(State, PredicatesAnswerFromTheImageAlone) {
    const std::set<int> check{0, 1, 4, 5, 12};
    const std::set<int> radio{2, 3, 5, 6, 7};
    const std::set<int> ticked{1, 5, 12};
    const std::set<int> checkEnabled{0, 1, 12};
    const std::set<int> radioOn{3, 7};
    const std::set<int> radioEnabled{2, 3};
    const std::set<int> on{1, 3, 12};
    for (int image = 0; image <= 12; ++image) {
        SCOPED_TRACE(image);
        HTREEITEM item = Tree().AddGroupItem("item", image, nullptr);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(Image(item), image);
        EXPECT_EQ(Tree().IsCheckItem(item) != FALSE, check.count(image) == 1);
        EXPECT_EQ(Tree().IsRadioItem(item) != FALSE, radio.count(image) == 1);
        EXPECT_EQ(Tree().IsItemChecked(item) != FALSE, ticked.count(image) == 1);
        EXPECT_EQ(Tree().IsRadioItemSelected(item) != FALSE, radioOn.count(image) == 1);
        EXPECT_EQ(Tree().IsItemOn(item) != FALSE, on.count(image) == 1);
        BOOL enabled = !(checkEnabled.count(image) == 1);
        EXPECT_TRUE(Tree().IsCheckItemEnabled(item, enabled));
        EXPECT_EQ(enabled != FALSE, checkEnabled.count(image) == 1);
        enabled = !(radioEnabled.count(image) == 1);
        EXPECT_TRUE(Tree().IsRadioItemEnabled(item, enabled));
        EXPECT_EQ(enabled != FALSE, radioEnabled.count(image) == 1);
    }
}

TEST_F(State, AnItemWhoseImageCannotBeReadIsNothing) {
    BOOL enabled = TRUE;
    EXPECT_FALSE(Tree().IsCheckItemEnabled(nullptr, enabled));
    EXPECT_TRUE(enabled);  // left as it was
    EXPECT_FALSE(Tree().IsRadioItemEnabled(nullptr, enabled));
    EXPECT_FALSE(Tree().IsItemOn(nullptr));
    EXPECT_FALSE(Tree().IsCheckItem(nullptr));
    EXPECT_FALSE(Tree().IsRadioItem(nullptr));
}

TEST_F(State, InsertOperationsAppendWithDataZero) {
    HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
    HTREEITEM on = Tree().AddCheckItem("an", group, TRUE);
    HTREEITEM off = Tree().AddCheckItem("aus", group, FALSE);
    HTREEITEM second = Tree().AddGroupItem("Zweite", GroupImage, nullptr);
    EXPECT_EQ(Image(group), GroupImage);
    EXPECT_EQ(Image(on), CheckOn);
    EXPECT_EQ(Image(off), CheckOff);
    EXPECT_EQ(Tree().GetRootItem(), group);
    EXPECT_EQ(Tree().GetNextSiblingItem(group), second);
    EXPECT_EQ(Tree().GetChildItem(group), on);
    EXPECT_EQ(Tree().GetNextSiblingItem(on), off);
    EXPECT_EQ(Tree().GetParentItem(off), group);
    EXPECT_EQ(Tree().GetItemText(off), "aus");
    for (HTREEITEM item : {group, on, off, second}) EXPECT_EQ(Tree().GetItemData(item), 0u);
}

TEST_F(State, SelectedRadioInsertedSecondOfThree) {
    HTREEITEM group = Tree().AddGroupItem("Messenger", GroupImage, nullptr);
    HTREEITEM a = Tree().AddRadioItem("a", group, FALSE);
    HTREEITEM b = Tree().AddRadioItem("b", group, TRUE);
    HTREEITEM c = Tree().AddRadioItem("c", group, FALSE);
    EXPECT_EQ(Image(a), RadioOff);
    EXPECT_EQ(Image(b), RadioOn);
    EXPECT_EQ(Image(c), RadioOff);
    EXPECT_EQ(Tree().GetItemData(b), 0u);
    // A selected one inserted later takes over.
    HTREEITEM d = Tree().AddRadioItem("d", group, TRUE);
    EXPECT_EQ(Image(b), RadioOff);
    EXPECT_EQ(Image(d), RadioOn);
}

// The check box transitions: every row, every column; the mouse and the
// space bar are the real input paths.
TEST_F(State, CheckBoxTransitionTable) {
    struct Row {
        int from;
        int byInput;  // left click or space
        int disable;
        int enable;
    };
    const Row rows[] = {
        {0, 1, 4, 0}, {1, 0, 5, 1}, {12, 0, 5, 1}, {4, 4, 4, 0}, {5, 5, 5, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.from);
        Tree().DeleteAllItems();
        HTREEITEM other = Tree().AddCheckItem("other", nullptr, FALSE);
        HTREEITEM item = Tree().AddCheckItem("item", nullptr, FALSE);
        const bool enabled = row.from == 0 || row.from == 1 || row.from == 12;

        SetImage(item, row.from);
        m_owner.Clear();
        LeftClick(TreeWnd(), Label(item));
        EXPECT_EQ(Image(item), row.byInput) << "click";
        EXPECT_EQ(m_owner.applies, enabled ? std::vector<bool>{true} : std::vector<bool>{});
        EXPECT_EQ(Tree().GetSelectedItem(), item) << "the click goes on to the tree";

        SetImage(item, row.from);
        Tree().SelectItem(item);
        m_owner.Clear();
        Char(TreeWnd(), ' ');
        EXPECT_EQ(Image(item), row.byInput) << "space";
        EXPECT_TRUE(m_owner.applies.empty());

        SetImage(item, row.from);
        EXPECT_TRUE(Tree().EnableCheckItem(item, FALSE));
        EXPECT_EQ(Image(item), row.disable);
        SetImage(item, row.from);
        EXPECT_TRUE(Tree().EnableCheckItem(item, TRUE));
        EXPECT_EQ(Image(item), row.enable);
        SetImage(item, row.from);
        EXPECT_TRUE(Tree().SetItemChecked(item, TRUE));
        EXPECT_EQ(Image(item), CheckOn);
        SetImage(item, row.from);
        EXPECT_TRUE(Tree().SetItemChecked(item, FALSE));
        EXPECT_EQ(Image(item), CheckOff);
        EXPECT_EQ(Image(other), CheckOff);
    }
}

TEST_F(State, MarkedItemDoesNotComeBackByClicking) {
    HTREEITEM item = Tree().AddCheckItem("item", nullptr, TRUE);
    SetImage(item, CheckMarked);
    LeftClick(TreeWnd(), Label(item));
    EXPECT_EQ(Image(item), CheckOff);
    LeftClick(TreeWnd(), Label(item));
    EXPECT_EQ(Image(item), CheckOn);
}

// Switching a radio button on by click, space and SelectRadioItem: the
// target becomes 3, enabled siblings 2, all others 5.
TEST_F(State, RadioSwitchingTable) {
    const int before[] = {RadioOff, RadioOn, CheckOnDisabled, RadioOffDisabled, RadioOnDisabled,
                          CheckOff, GroupImage};
    const int after[] = {RadioOn, RadioOff, CheckOnDisabled, CheckOnDisabled, CheckOnDisabled,
                         CheckOnDisabled, CheckOnDisabled};
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        Tree().DeleteAllItems();
        HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
        std::vector<HTREEITEM> items;
        for (int image : before) {
            items.push_back(Tree().AddRadioItem("r", group, FALSE));
            SetImage(items.back(), image);
        }
        Tree().Expand(group, TVE_EXPAND);
        m_owner.Clear();
        if (way == 0) {
            LeftClick(TreeWnd(), Label(items[0]));
        } else if (way == 1) {
            Tree().SelectItem(items[0]);
            Char(TreeWnd(), ' ');
        } else {
            EXPECT_TRUE(Tree().SelectRadioItem(items[0]));
        }
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(Image(items[i]), after[i]) << i;
        EXPECT_TRUE(m_owner.applies.empty()) << "only check boxes enable the apply button";
        EXPECT_EQ(Image(group), GroupImage);
    }
}

TEST_F(State, InputLeavesAnOnRadioButtonUnchanged) {
    HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
    HTREEITEM on = Tree().AddRadioItem("an", group, TRUE);
    HTREEITEM disabled = Tree().AddRadioItem("gesperrt", group, FALSE);
    SetImage(disabled, RadioOffDisabled);  // switching would make it 5
    Tree().Expand(group, TVE_EXPAND);
    LeftClick(TreeWnd(), Label(on));
    EXPECT_EQ(Image(on), RadioOn);
    EXPECT_EQ(Image(disabled), RadioOffDisabled);
    Char(TreeWnd(), ' ');
    EXPECT_EQ(Image(on), RadioOn);
    EXPECT_EQ(Image(disabled), RadioOffDisabled);
}

TEST_F(State, RadioInputOnDisabledButtonsChangesNothing) {
    HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
    HTREEITEM on = Tree().AddRadioItem("an", group, TRUE);
    Tree().Expand(group, TVE_EXPAND);
    for (int image : {RadioOffDisabled, RadioOnDisabled, CheckOnDisabled}) {
        SCOPED_TRACE(image);
        HTREEITEM item = Tree().AddRadioItem("x", group, FALSE);
        SetImage(item, image);
        LeftClick(TreeWnd(), Label(item));
        Tree().SelectItem(item);
        Char(TreeWnd(), ' ');
        EXPECT_EQ(Image(item), image);
        EXPECT_EQ(Image(on), RadioOn);
        EXPECT_TRUE(m_owner.applies.empty());
    }
}

TEST_F(State, EnableRadioItemTable) {
    HTREEITEM item = Tree().AddRadioItem("r", nullptr, FALSE);
    for (int image = 0; image <= 12; ++image) {
        SCOPED_TRACE(image);
        SetImage(item, image);
        EXPECT_TRUE(Tree().EnableRadioItem(item, FALSE));
        EXPECT_EQ(Image(item), CheckOnDisabled);
        SetImage(item, image);
        EXPECT_TRUE(Tree().EnableRadioItem(item, TRUE));
        EXPECT_EQ(Image(item), (image == RadioOn || image == RadioOnDisabled) ? RadioOn : RadioOff);
    }
}

TEST_F(State, DisabledOnButtonComesBackOff) {
    HTREEITEM item = Tree().AddRadioItem("r", nullptr, TRUE);
    ASSERT_EQ(Image(item), RadioOn);
    Tree().EnableRadioItem(item, FALSE);
    EXPECT_EQ(Image(item), CheckOnDisabled);
    Tree().EnableRadioItem(item, TRUE);
    EXPECT_EQ(Image(item), RadioOff);
}

TEST_F(State, SelectRadioItemAtCountsPositions) {
    struct Case {
        int index;
        int expected[3];
    };
    const Case cases[] = {
        {0, {RadioOn, CheckOnDisabled, RadioOff}},
        {1, {RadioOff, RadioOn, RadioOff}},  // the target is switched on even if disabled
        {2, {RadioOff, CheckOnDisabled, RadioOn}},
        {3, {RadioOff, CheckOnDisabled, RadioOff}},  // past the end: none on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Tree().DeleteAllItems();
        HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
        HTREEITEM items[3];
        const int start[3] = {RadioOff, CheckOnDisabled, RadioOn};
        for (int i = 0; i < 3; ++i) {
            items[i] = Tree().AddRadioItem("r", group, FALSE);
            SetImage(items[i], start[i]);
        }
        EXPECT_TRUE(Tree().SelectRadioItemAt(group, c.index));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Image(items[i]), c.expected[i]) << i;
    }
}

TEST_F(State, TopLevelCountsAsOneRadioGroup) {
    HTREEITEM a = Tree().AddRadioItem("a", nullptr, TRUE);
    HTREEITEM b = Tree().AddRadioItem("b", nullptr, FALSE);
    EXPECT_TRUE(Tree().SelectRadioItem(b));
    EXPECT_EQ(Image(a), RadioOff);
    EXPECT_EQ(Image(b), RadioOn);
    EXPECT_TRUE(Tree().SelectRadioItemAt(nullptr, 0));
    EXPECT_EQ(Image(a), RadioOn);
    EXPECT_EQ(Image(b), RadioOff);
}

// The switching loop turns the tree's redrawing off around all its image
// changes and on again at the end, so the group is repainted once.
std::vector<std::pair<UINT, WPARAM>>* g_sent = nullptr;
HWND g_watched = nullptr;
LRESULT CALLBACK RecordSent(int code, WPARAM wParam, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && g_sent && msg->hwnd == g_watched &&
        (msg->message == WM_SETREDRAW || msg->message == TVM_SETITEMA ||
         msg->message == TVM_SETITEMW)) {
        g_sent->emplace_back(msg->message, msg->wParam);
    }
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(State, RadioSwitchingSuspendsRedrawForTheWholeLoop) {
    HTREEITEM group = Tree().AddGroupItem("Gruppe", GroupImage, nullptr);
    HTREEITEM items[3];
    for (HTREEITEM& item : items) item = Tree().AddRadioItem("r", group, FALSE);
    Tree().Expand(group, TVE_EXPAND);
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way);
        std::vector<std::pair<UINT, WPARAM>> sent;
        g_sent = &sent;
        g_watched = TreeWnd();
        HHOOK hook = ::SetWindowsHookExA(WH_CALLWNDPROC, &RecordSent, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(hook, nullptr);
        if (way == 0) {
            Tree().SelectRadioItem(items[1]);
        } else {
            Tree().SelectRadioItemAt(group, 2);
        }
        ::UnhookWindowsHookEx(hook);
        g_sent = nullptr;
        ASSERT_EQ(sent.size(), 5u);
        EXPECT_EQ(sent.front(), std::make_pair(static_cast<UINT>(WM_SETREDRAW), WPARAM{FALSE}));
        for (size_t i = 1; i < 4; ++i) EXPECT_NE(sent[i].first, static_cast<UINT>(WM_SETREDRAW));
        EXPECT_EQ(sent.back(), std::make_pair(static_cast<UINT>(WM_SETREDRAW), WPARAM{TRUE}));
    }
    // Drawing is on again: an item added afterwards is laid out.
    HTREEITEM later = Tree().AddRadioItem("sp\xE4ter", group, FALSE);
    EXPECT_GT(ItemRect(TreeWnd(), later, false).bottom, 0);
}

TEST_F(State, ImageListComesFromTheStrip) {
    auto list = reinterpret_cast<HIMAGELIST>(
        ::SendMessageA(TreeWnd(), TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 13);
    int cx = 0;
    int cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, 16);
    EXPECT_EQ(cy, 16);
    EXPECT_EQ(::SendMessageA(TreeWnd(), TVM_GETIMAGELIST, TVSIL_STATE, 0), 0);

    // Magenta is transparent: the empty image leaves the background as it
    // was; the check box draws its black frame.
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP bmp = ::CreateCompatibleBitmap(screen, 16, 16);
    ::ReleaseDC(nullptr, screen);
    HGDIOBJ old = ::SelectObject(dc, bmp);
    const COLORREF background = RGB(0, 128, 0);
    auto paint = [&](int image) {
        HBRUSH brush = ::CreateSolidBrush(background);
        RECT r = {0, 0, 16, 16};
        ::FillRect(dc, &r, brush);
        ::DeleteObject(brush);
        ImageList_Draw(list, image, dc, 0, 0, ILD_TRANSPARENT);
    };
    paint(EmptyImage1);
    int changed = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) changed += ::GetPixel(dc, x, y) != background;
    EXPECT_EQ(changed, 0);
    paint(CheckOff);
    int black = 0;
    int kept = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            black += ::GetPixel(dc, x, y) == RGB(0, 0, 0);
            kept += ::GetPixel(dc, x, y) == background;
        }
    EXPECT_GT(black, 20);
    EXPECT_GT(kept, 0) << "the corners stay transparent";
    ::SelectObject(dc, old);
    ::DeleteObject(bmp);
    ::DeleteDC(dc);
}

// A tree with every picture, for the screenshot in the docs. With
// QL_TREE_HOLD_MS set the window stays up that long so that it can be shot.
TEST_F(State, SampleTreeShowsEveryImage) {
    const char* names[] = {"CheckOff",         "CheckOn",         "RadioOff",
                           "RadioOn",          "CheckOffDisabled", "CheckOnDisabled",
                           "RadioOffDisabled", "RadioOnDisabled", "(8) framed square",
                           "GroupImage",       "(10) empty",      "(11) empty",
                           "CheckMarked"};
    HTREEITEM group = Tree().AddGroupItem("Alle Bilder", GroupImage, nullptr);
    std::vector<HTREEITEM> items;
    for (int image = 0; image <= 12; ++image) {
        const std::string text = std::to_string(image) + " " + names[image];
        items.push_back(Tree().AddGroupItem(text.c_str(), image, group));
    }
    HTREEITEM second = Tree().AddGroupItem("Messenger", GroupImage, nullptr);
    Tree().AddRadioItem("Beim Start nicht laden", second, TRUE);
    Tree().AddRadioItem("Deinstallieren", second, FALSE);
    Tree().Expand(group, TVE_EXPAND);
    Tree().Expand(second, TVE_EXPAND);
    Tree().SelectItem(group);
    Show();
    for (int image = 0; image <= 12; ++image) {
        EXPECT_EQ(Image(items[static_cast<size_t>(image)]), image);
        // Every picture is on screen.
        EXPECT_GT(ItemRect(TreeWnd(), items[static_cast<size_t>(image)], false).bottom, 0);
    }
    ::UpdateWindow(m_dlg.m_hWnd);
    Pump();
    if (const char* hold = std::getenv("QL_TREE_HOLD_MS")) {
        const DWORD until = ::GetTickCount() + static_cast<DWORD>(std::atoi(hold));
        while (static_cast<int>(until - ::GetTickCount()) > 0) {
            Pump();
            ::Sleep(20);
        }
    }
}

}  // namespace
}  // namespace qltest
