// The main dialog as it starts: its window, menus, the option tree item by
// item, the layout, the description pane under the mouse pointer, the
// not-XP warning and the ways to close it.
#include <richedit.h>

#include <algorithm>
#include <cstring>

#include "engine/catalog.h"
#include "tests/ui/main_dialog_fixture.h"
#include "ui/option_tree_layout.h"
#include "win/controls.h"

namespace qltest {
namespace {

struct ExpectedItem {
    bool category;
    const char* text;
    int image;  // straight after BuildTree
    int id;     // TweakId, or the category index
};

// The tree exactly as built, with both optional items.
const ExpectedItem kFullTree[] = {
    {true, "MediaPlayer", 9, 0},
    {false, "Lizenzen nicht automatisch erwerben", 1, 1},
    {false, "Identifikation des Players durch Internetsites nicht zulassen", 1, 2},
    {false, "Automatischen Codec-Download deaktivieren", 1, 3},
    {true, "Fehlerberichterstattung", 9, 1},
    {false, "Fehlerberichterstattung ausschalten", 1, 4},
    {false, "Fehlerberichterstattung auch nicht bei schwerwiegenden Fehlern", 1, 5},
    {true, "Diverse Einstellungen", 9, 2},
    {false, "Explorer: Remotedesktopunterst\xFCtzung ausschalten", 1, 19},
    {false, "Internetzeit nicht automatisch synchronisieren", 1, 21},
    {false, "MS Supportbenutzer entfernen", 0, 16},
    {false, "Alexa Registry Eintrag entfernen", 4, 0},
    {false, "BalloonTips nicht mehr Anzeigen", 0, 22},
    {false, "Auslagerungsdatei beim Herunterfahren l\xF6schen", 0, 23},
    {false, "MS Messenger nicht mit Outlook Express starten", 0, 24},
    {false, "Bandbreitenbeschr\xE4nkung aufheben", 0, 26},
    {false, "OfficeXP: Keine Fehlerberichte senden", 0, 27},
    {true, "Internet Explorer 6", 9, 3},
    {false, "Keine \xDC" "berpr\xFC" "fung auf Updates", 1, 7},
    {false, "Keine geplanten Updates", 1, 6},
    {false, "Integrierte Windows Authentifizierung deaktivieren", 1, 8},
    {true, "Dienste", 9, 4},
    {false, "Dienst f\xFCr Fehlerberichterstattung deaktivieren", 1, 9},
    {false, "Dienst f\xFCr automatische Updates deaktivieren", 1, 10},
    {false, "Dienst zur Zeitsynchronisation deaktivieren", 1, 11},
    {false, "Dienst f\xFCr den Taskplaner deaktivieren", 4, 12},
    {true, "Microsoft Messenger(MSN)", 9, 5},
    {false, "Keine Aktion", 3, 13},
    {false, "Nicht mit Windows starten", 2, 14},
    {false, "Deinstallieren", 2, 15},
};

struct TreeCase {
    const char* name;
    bool account;
    std::uint16_t suite;
    bool officeXp;
    bool expectSupportItem;
};

const TreeCase kTreeCases[] = {
    {"professional with account and Office XP", true, kSuiteProfessional, true, true},
    {"professional without account, no Office", false, kSuiteProfessional, false, false},
    {"home edition with account", true, kSuiteHome, false, false},
    {"professional with account, no Office", true, kSuiteProfessional, false, true},
    {"no account, Office XP", false, kSuiteProfessional, true, false},
};

class MainDialogTreeTest : public MainDialogTest {};

TEST_F(MainDialogTreeTest, BuildsTheTreeItemByItem) {
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.name);
        m_system.accounts.clear();
        if (c.account) m_system.accounts.insert(kSupportAccountName);
        m_system.suiteMask = c.suite;
        SystemSetup setup;
        setup.officeXp = c.officeXp;
        Start(setup);
        m_prompts.shown.clear();

        // Rebuilt without the refresh, the tree shows its recommended state.
        Probe().BuildTree();
        EXPECT_EQ(::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0), 0)
            << "BuildTree selects nothing";

        std::vector<ExpectedItem> expected;
        for (const ExpectedItem& e : kFullTree) {
            if (!e.category && e.id == 16 && !c.expectSupportItem) continue;
            if (!e.category && e.id == 27 && !c.officeXp) continue;
            expected.push_back(e);
        }
        // The program's own tree, in its order; a row added to the layout
        // since stands where the layout puts it, with its own text.
        auto own = [](TweakId id) {
            return std::any_of(std::begin(kFullTree), std::end(kFullTree),
                               [&](const ExpectedItem& e) { return !e.category && e.id == id; });
        };
        auto tweakOf = [&](HTREEITEM item) {
            for (int id = 0; id < kTweakSlotCount; ++id) {
                if (item && Probe().TweakItem(id) == item) return id;
            }
            return -1;
        };
        const std::vector<TreeRow> rows = ReadTree(Tree());
        std::size_t next = 0;
        HTREEITEM category = nullptr;
        for (size_t i = 0; i < rows.size(); ++i) {
            const TweakId added = tweakOf(rows[i].item);
            if (added >= 0 && !own(added)) {
                SCOPED_TRACE(rows[i].text);
                const TreeItemRow* row = FindTreeItem(added);
                ASSERT_NE(row, nullptr);
                EXPECT_EQ(rows[i].text, win::LoadResString(static_cast<UINT>(row->stringId)));
                EXPECT_EQ(rows[i].parent, category);
                continue;
            }
            ASSERT_LT(next, expected.size()) << rows[i].text;
            const ExpectedItem& want = expected[next++];
            SCOPED_TRACE(want.text);
            EXPECT_EQ(rows[i].text, want.text);
            EXPECT_EQ(rows[i].image, want.image);
            EXPECT_EQ(rows[i].selectedImage, want.image);
            EXPECT_EQ(rows[i].data, 0);
            if (want.category) {
                category = rows[i].item;
                EXPECT_EQ(rows[i].parent, nullptr);
                EXPECT_TRUE(rows[i].expanded);
                EXPECT_EQ(Probe().Category(want.id), rows[i].item);
            } else {
                EXPECT_EQ(rows[i].parent, category);
                EXPECT_EQ(Probe().TweakItem(want.id), rows[i].item);
                EXPECT_TRUE(Children(Tree(), rows[i].item).empty());
            }
        }
        EXPECT_EQ(next, expected.size());
        EXPECT_EQ(Probe().TweakItem(25), nullptr);
        for (int id : {17, 18, 20}) EXPECT_EQ(Probe().TweakItem(id), nullptr);
        if (!c.expectSupportItem) {
            EXPECT_EQ(Probe().TweakItem(16), nullptr);
        }
        if (!c.officeXp) {
            EXPECT_EQ(Probe().TweakItem(27), nullptr);
        }
        std::size_t shown = 0;
        const TreeCategoryRow& various = TreeCategories()[2];
        for (std::size_t r = 0; r < various.itemCount; ++r) {
            const TreeItemPresence presence = various.items[r].presence;
            shown += presence == TreeItemPresence::Always ||
                     (presence == TreeItemPresence::SupportAccount && c.expectSupportItem) ||
                     (presence == TreeItemPresence::OfficeXp && c.officeXp);
        }
        EXPECT_EQ(Children(Tree(), Probe().Category(2)).size(), shown);
        m_dlg.reset();
    }
}

TEST_F(MainDialogTreeTest, StartSelectsTheFirstCategoryAndFocusesExit) {
    Start();
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0)),
              Probe().Category(0));
    EXPECT_EQ(::GetFocus(), ::GetDlgItem(Dlg(), IDCANCEL));
    EXPECT_TRUE(::IsWindowEnabled(ApplyButton()));
}

TEST_F(MainDialogTreeTest, WindowCaptionStylesIconAndMenus) {
    Start();
    EXPECT_EQ(WindowText(Dlg()), "Quietlynx V3.41");
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(Dlg(), GWL_STYLE));
    for (DWORD bit : {DWORD(WS_CAPTION), DWORD(WS_SYSMENU), DWORD(WS_THICKFRAME), DWORD(WS_POPUP)}) {
        EXPECT_EQ(style & bit, bit);
    }
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_NE(::GetWindowLongA(Dlg(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(::GetWindowLongA(Tree(), GWL_STYLE) & 0xFFFF, 0) << "no tree-view styles";
    EXPECT_EQ(WindowText(::GetDlgItem(Dlg(), IDC_APPLY)), "&Einstellungen \xDC" "bernehmen");
    EXPECT_EQ(WindowText(::GetDlgItem(Dlg(), IDCANCEL)), "&Beenden");

    const HICON big = reinterpret_cast<HICON>(::SendMessageA(Dlg(), WM_GETICON, ICON_BIG, 0));
    EXPECT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(Dlg(), WM_GETICON, ICON_SMALL, 0)), nullptr);
    EXPECT_EQ(reinterpret_cast<HICON>(::SendMessageA(Dlg(), WM_QUERYDRAGICON, 0, 0)), big);

    struct MenuEntry {
        int popup;
        UINT id;
        const char* text;
    };
    const MenuEntry entries[] = {
        {0, 40005, "&System Status \xFC" "berpr\xFC" "fen"},
        {0, 40006, "&Alle Einstellungen zur\xFC" "cksetzen"},
        {0, 40008, "&Empfohlene Einstellungen setzen"},
        {0, 40007, "&Profieinstellungen freigeben"},
        {0, 40013, "&Timeserver festlegen"},
        {1, 40003, "\xDC" "ber &Quietlynx..."},
        {1, 40014, "Quietlynx &Homepage"},
        {1, 40015, "&Mail an den Autor "},
    };
    HMENU bar = ::GetMenu(Dlg());
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(::GetMenuItemCount(bar), 2);
    char text[256];
    ::GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "Spezial");
    ::GetMenuStringA(bar, 1, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "?");
    int position[2] = {0, 0};
    for (const MenuEntry& e : entries) {
        HMENU popup = ::GetSubMenu(bar, e.popup);
        const int pos = position[e.popup]++;
        EXPECT_EQ(::GetMenuItemID(popup, pos), e.id);
        ::GetMenuStringA(popup, pos, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(text, e.text);
    }
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(bar, 0)), 5);
    EXPECT_EQ(::GetMenuItemCount(::GetSubMenu(bar, 1)), 3);

    win::CMenu popupMenu;
    ASSERT_TRUE(popupMenu.LoadMenu(IDR_TREE_POPUP));
    ASSERT_EQ(::GetMenuItemCount(popupMenu.GetSafeHmenu()), 1);
    ::GetMenuStringA(popupMenu.GetSafeHmenu(), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "popup");
    HMENU reset = popupMenu.GetSubMenu(0);
    ASSERT_EQ(::GetMenuItemCount(reset), 1);
    EXPECT_EQ(::GetMenuItemID(reset, 0), 40018u);
    ::GetMenuStringA(reset, 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Funktion auf ihren urspr\xFCnglichen Wert zur\xFC" "cksetzen");
}

// The style the pane's creator asked for, as the system saw it.
DWORD g_createdStyle = 0;
HHOOK g_hook = nullptr;
LRESULT CALLBACK SeeCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        auto* cbt = reinterpret_cast<CBT_CREATEWNDA*>(lParam);
        if (cbt->lpcs->lpszClass && !IS_INTRESOURCE(cbt->lpcs->lpszClass) &&
            std::strcmp(cbt->lpcs->lpszClass, "RichEdit20A") == 0) {
            g_createdStyle = static_cast<DWORD>(cbt->lpcs->style);
        }
    }
    return ::CallNextHookEx(g_hook, code, wParam, lParam);
}

TEST_F(MainDialogTreeTest, PaneIsCreatedWithItsOwnStyleWhateverIsAsked) {
    Start();
    for (DWORD asked : {DWORD(0), DWORD(WS_CHILD | WS_HSCROLL | ES_READONLY | ES_AUTOHSCROLL)}) {
        g_createdStyle = 0;
        g_hook = ::SetWindowsHookExA(WH_CBT, &SeeCreation, nullptr, ::GetCurrentThreadId());
        CDescriptionCtrl pane;
        const RECT r = {0, 0, 200, 70};
        EXPECT_TRUE(pane.Create(asked, r, Dlg(), 0));
        ::UnhookWindowsHookEx(g_hook);
        EXPECT_EQ(g_createdStyle, 0x50A00004u);
        ::DestroyWindow(pane.m_hWnd);
    }
}

TEST_F(MainDialogTreeTest, PaneStyleColourAndFont) {
    Start();
    HWND pane = Pane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(::GetDlgCtrlID(pane), 0);
    const DWORD style = static_cast<DWORD>(::GetWindowLongA(pane, GWL_STYLE));
    // The rich edit shows its vertical scroll bar only while the text needs it.
    EXPECT_EQ(style & 0x50800004u, 0x50800004u);
    EXPECT_EQ(style & (ES_READONLY | WS_HSCROLL | ES_AUTOHSCROLL), 0u);
    EXPECT_EQ(WindowText(pane), "") << "empty until the pointer first moves onto an item";
    // Setting the colour again hands back the colour in force.
    EXPECT_EQ(::SendMessageA(pane, EM_SETBKGNDCOLOR, 0, 0x00CEFFFF), 0x00CEFFFF);

    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    ::SendMessageA(pane, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    EXPECT_STREQ(format.szFaceName, "Arial");
    EXPECT_EQ(format.yHeight, 180);
    EXPECT_EQ(format.crTextColor, 0u);
    EXPECT_EQ(format.dwEffects & (CFE_BOLD | CFE_ITALIC | CFE_UNDERLINE | CFE_AUTOCOLOR), 0u);

    // A long text in a narrow pane wraps and scrolls vertically.
    ::SetWindowPos(Dlg(), nullptr, 0, 0, 260, 400, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    MouseMove(Tree(), ItemPoint(Tree(), Probe().Category(4)));
    EXPECT_NE(::GetWindowLongA(pane, GWL_STYLE) & WS_VSCROLL, 0);
    EXPECT_EQ(::GetWindowLongA(pane, GWL_STYLE) & WS_HSCROLL, 0);
}

void ExpectChildAt(HWND dialog, HWND child, int x, int y, int w, int h) {
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, x);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, w);
    EXPECT_EQ(r.bottom - r.top, h < 0 ? 0 : h);
}

TEST_F(MainDialogTreeTest, LayoutFollowsTheClientAreaAtEverySize) {
    Start();
    const SIZE sizes[] = {{0, 0}, {640, 520}, {300, 240}, {900, 160}, {420, 130},
                          {380, 90}, {330, 40}, {200, 1}, {700, 600}};
    int smallest = 1 << 30;
    for (const SIZE& s : sizes) {
        if (s.cx > 0) {
            ::SetWindowPos(Dlg(), nullptr, 0, 0, s.cx, s.cy, SWP_NOMOVE | SWP_NOZORDER);
            Pump();
        }
        RECT client;
        ::GetClientRect(Dlg(), &client);
        const int cx = client.right, cy = client.bottom;
        smallest = std::min(smallest, cy);
        SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
        ExpectChildAt(Dlg(), Tree(), 0, 0, cx, cy - 100);
        ExpectChildAt(Dlg(), Pane(), 0, cy - 100, cx, 70);
        ExpectChildAt(Dlg(), ApplyButton(), 0, cy - 29, 140, 24);
        ExpectChildAt(Dlg(), ::GetDlgItem(Dlg(), IDCANCEL), cx - 140, cy - 29, 140, 24);
    }
    EXPECT_GT(smallest, 100) << "the frame keeps the tree its room at the smallest sizes";
    EXPECT_TRUE(::IsWindow(Dlg()));
}

// Line breaks as the rich edit hands them back, made single line feeds.
std::string OneLineBreak(std::string s);

// The size of template 202 in pixels, frame and caption included: the size
// the window opens with.
SIZE TemplateFrameSize(HWND dlg) {
    RECT r = {0, 0, 286, 249};
    ::MapDialogRect(dlg, &r);
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongA(dlg, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(dlg, GWL_EXSTYLE)));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE FrameSize(HWND hwnd) {
    RECT r;
    ::GetWindowRect(hwnd, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The frame cannot be made smaller than the template. Dragged larger and
// smaller, step by step as a mouse does, no child lies on another, and the
// screen shows every child as a fresh painting of the whole window does.
TEST_F(MainDialogTreeTest, FrameKeepsTheTemplateSizeAndNoChildHidesAnother) {
    Start();
    const SIZE least = TemplateFrameSize(Dlg());
    MINMAXINFO limits = {};
    ::SendMessageA(Dlg(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, least.cx);
    EXPECT_EQ(limits.ptMinTrackSize.y, least.cy);

    ::SetWindowPos(Dlg(), HWND_TOP, 0, 0, least.cx, least.cy, 0);
    ::SetCursorPos(1023, 767);  // off the window: no hover, no tooltip
    Settle(100);
    const HWND children[] = {Tree(), Pane(), ApplyButton(), ::GetDlgItem(Dlg(), IDCANCEL)};
    const char* names[] = {"tree", "pane", "apply button", "exit button"};
    const SIZE targets[] = {{900, 740}, {least.cx + 40, least.cy - 60}, {150, 120},
                            {1000, 750}, {least.cx, least.cy}, {1, 1}, {640, 520}};
    for (const SIZE& target : targets) {
        SCOPED_TRACE(std::to_string(target.cx) + " x " + std::to_string(target.cy));
        const SIZE from = FrameSize(Dlg());
        for (int step = 1; step <= 4; ++step) {
            const int cx = from.cx + (target.cx - from.cx) * step / 4;
            const int cy = from.cy + (target.cy - from.cy) * step / 4;
            ::SetWindowPos(Dlg(), nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
            Pump();
            const SIZE now = FrameSize(Dlg());
            EXPECT_EQ(now.cx, std::max<LONG>(cx, least.cx));
            EXPECT_EQ(now.cy, std::max<LONG>(cy, least.cy));
        }
        Settle(150);

        RECT client;
        ::GetClientRect(Dlg(), &client);
        RECT places[4];
        for (int i = 0; i < 4; ++i) {
            ::GetWindowRect(children[i], &places[i]);
            ::MapWindowPoints(nullptr, Dlg(), reinterpret_cast<POINT*>(&places[i]), 2);
            RECT inside;
            ::IntersectRect(&inside, &places[i], &client);
            EXPECT_TRUE(::EqualRect(&inside, &places[i])) << names[i] << " leaves the client area";
            EXPECT_FALSE(::IsRectEmpty(&places[i])) << names[i];
            for (int j = 0; j < i; ++j) {
                RECT both;
                EXPECT_FALSE(::IntersectRect(&both, &places[i], &places[j]))
                    << names[i] << " lies on " << names[j];
            }
        }

        const ClientPicture shown = CaptureClient(Dlg());
        ::RedrawWindow(Dlg(), nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Settle(150);
        const ClientPicture fresh = CaptureClient(Dlg());
        ASSERT_EQ(shown.width, fresh.width);
        ASSERT_EQ(shown.height, fresh.height);
        ASSERT_FALSE(shown.pixels.empty());
        for (int i = 0; i < 4; ++i) {
            int differing = 0;
            for (int y = places[i].top; y < places[i].bottom; ++y) {
                for (int x = places[i].left; x < places[i].right; ++x) {
                    differing += shown.At(x, y) != fresh.At(x, y);
                }
            }
            EXPECT_EQ(differing, 0) << names[i] << " is not drawn as it should be";
        }
    }
}

// The description follows the selection that the user moves with the arrow
// keys, as it follows the pointer; the selection the dialog makes itself at
// the start shows nothing.
TEST_F(MainDialogTreeTest, ArrowKeysShowTheSelectedItemsText) {
    m_system.accounts.insert(kSupportAccountName);
    Start();
    HWND tree = Tree();
    ASSERT_EQ(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0),
              reinterpret_cast<LRESULT>(Probe().Category(0)));
    EXPECT_EQ(WindowText(Pane()), "");
    auto textOf = [this](HTREEITEM item) {
        for (int c = 0; c < kCategoryCount; ++c) {
            if (Probe().Category(c) == item) return win::LoadResString(600 + c);
        }
        for (int t = 0; t < kTweakSlotCount; ++t) {
            if (Probe().TweakItem(t) == item) return win::LoadResString(500 + t);
        }
        return std::string("<no item>");
    };
    struct Step {
        WORD key;
        int times;
    };
    // Down through every item, up again, and the jumps to the ends.
    const Step steps[] = {{VK_DOWN, 40}, {VK_UP, 7}, {VK_HOME, 1}, {VK_END, 1}, {VK_PRIOR, 1}};
    HTREEITEM last = Probe().Category(0);
    int moves = 0;
    for (const Step& step : steps) {
        for (int i = 0; i < step.times; ++i) {
            ::SendMessageA(tree, WM_KEYDOWN, step.key, 0);
            Pump();
            const auto selected = reinterpret_cast<HTREEITEM>(
                ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
            SCOPED_TRACE(step.key);
            SCOPED_TRACE(i);
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(OneLineBreak(WindowText(Pane())), OneLineBreak(textOf(selected)));
            moves += selected != last;
            last = selected;
        }
    }
    EXPECT_GT(moves, 30) << "the keys moved the selection";
    // The pointer still counts as well: the last of the two wins.
    ::SendMessageA(tree, WM_KEYDOWN, VK_HOME, 0);
    MouseMove(tree, ItemPoint(tree, Probe().TweakItem(4)));
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(504));
    ::SendMessageA(tree, WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(501));
}

// Tab into the tree shows the selected item's text, as the arrow keys do.
// The focus coming back from another window, or with a click, leaves the
// pane to the pointer and the selection the user moves.
TEST_F(MainDialogTreeTest, TabIntoTheTreeShowsTheSelectedItemsText) {
    // The real pointer away from the dialog, so that only the test's moves count.
    ::SetCursorPos(::GetSystemMetrics(SM_CXSCREEN) - 2, ::GetSystemMetrics(SM_CYSCREEN) - 2);
    Start();
    HWND tree = Tree();
    auto tabFrom = [this](HWND control) {
        ::SetFocus(control);
        Pump();
        MSG msg = {control, WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {0, 0}};
        EXPECT_TRUE(::IsDialogMessageA(Dlg(), &msg));
        Pump();
    };
    ASSERT_EQ(WindowText(Pane()), "");
    tabFrom(ApplyButton());
    ASSERT_EQ(::GetFocus(), tree);
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(600)) << "the first category, selected at the start";

    ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Probe().TweakItem(4)));
    MouseMove(tree, ItemPoint(tree, Probe().TweakItem(1)));
    ASSERT_EQ(WindowText(Pane()), win::LoadResString(501));
    tabFrom(ApplyButton());
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(504));

    // Back from another window, the focus returns to the tree and the pane
    // keeps what the pointer showed.
    MouseMove(tree, ItemPoint(tree, Probe().Category(1)));
    ASSERT_EQ(WindowText(Pane()), win::LoadResString(601));
    HWND other = ::CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ::SetForegroundWindow(other);
    ::SetFocus(other);
    Pump();
    ::SetForegroundWindow(Dlg());
    Pump();
    ::DestroyWindow(other);
    EXPECT_EQ(::GetFocus(), tree);
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(601));

    // A click into the tree's empty space leaves the pane as empty as the
    // pointer there made it.
    ::SetFocus(::GetDlgItem(Dlg(), IDCANCEL));
    MouseMove(tree, EmptyPoint(tree));
    ASSERT_EQ(WindowText(Pane()), "");
    LeftClick(tree, EmptyPoint(tree));
    EXPECT_EQ(::GetFocus(), tree);
    EXPECT_EQ(WindowText(Pane()), "");
}

// When the tree scrolls under a resting pointer (the wheel, the scroll
// bar), the pane shows the item that is under the pointer now.
TEST_F(MainDialogTreeTest, AfterScrollingThePaneShowsTheItemUnderThePointer) {
    Start();
    HWND tree = Tree();
    // As small as it goes, so that the tree has to scroll.
    ::SetWindowPos(Dlg(), HWND_TOP, 0, 0, 1, 1, SWP_NOMOVE);
    Pump();
    SCROLLINFO bar = {};
    bar.cbSize = sizeof bar;
    bar.fMask = SIF_ALL;
    ASSERT_TRUE(::GetScrollInfo(tree, SB_VERT, &bar));
    ASSERT_GT(bar.nMax - bar.nMin + 1, static_cast<int>(bar.nPage)) << "the tree does not scroll";

    const POINT p = ItemPoint(tree, Probe().Category(0));
    POINT screen = p;
    ::ClientToScreen(tree, &screen);
    ::SetCursorPos(screen.x, screen.y);
    MouseMove(tree, p);
    ASSERT_EQ(WindowText(Pane()), "MS Mediaplayer");

    struct Scroll {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Scroll scrolls[] = {
        {"wheel down", WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))},
        {"line down", WM_VSCROLL, SB_LINEDOWN},
        {"page down", WM_VSCROLL, SB_PAGEDOWN},
        {"wheel up", WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA)},
        {"top", WM_VSCROLL, SB_TOP},
    };
    for (const Scroll& s : scrolls) {
        SCOPED_TRACE(s.name);
        const LRESULT firstBefore = ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0);
        const LPARAM at = s.message == WM_MOUSEWHEEL ? MAKELPARAM(screen.x, screen.y) : 0;
        ::SendMessageA(tree, s.message, s.wParam, at);
        Pump();
        EXPECT_NE(::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_FIRSTVISIBLE, 0), firstBefore)
            << "the tree did not scroll";
        TVHITTESTINFO hit = {};
        hit.pt = p;
        const auto under = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        ASSERT_NE(under, nullptr);
        UINT id = 0;
        for (int c = 0; c < kCategoryCount; ++c) {
            if (Probe().Category(c) == under) id = 600 + c;
        }
        for (int t = 0; t < kTweakSlotCount; ++t) {
            if (Probe().TweakItem(t) == under) id = 500 + t;
        }
        EXPECT_EQ(OneLineBreak(WindowText(Pane())), OneLineBreak(win::LoadResString(id)));
    }
    ::SetCursorPos(0, 0);
    Pump();
}

// The program runs the dialog modally and never resizes it: the layout must
// already be in place when the window first shows.
win::CModalDialog<MainDlgProbe>* g_modal = nullptr;
UINT_PTR g_modalTimer = 0;
int g_modalTicks = 0;
bool g_modalSeen = false;

void CALLBACK LookAtModalMain(HWND, UINT, UINT_PTR, DWORD) {
    HWND dlg = g_modal ? g_modal->m_hWnd : nullptr;
    const bool up = dlg && ::IsWindowVisible(dlg);
    if (!up && ++g_modalTicks < 200) return;
    ::KillTimer(nullptr, g_modalTimer);
    g_modalTimer = 0;
    if (!dlg) return;
    if (up) {
        g_modalSeen = true;
        RECT client;
        ::GetClientRect(dlg, &client);
        const int cx = client.right, cy = client.bottom;
        SCOPED_TRACE(std::to_string(cx) + " x " + std::to_string(cy));
        EXPECT_GT(cy, 100);
        ExpectChildAt(dlg, ::GetDlgItem(dlg, IDC_OPTION_TREE), 0, 0, cx, cy - 100);
        ExpectChildAt(dlg, ::FindWindowExA(dlg, nullptr, "RichEdit20A", nullptr), 0, cy - 100, cx, 70);
        ExpectChildAt(dlg, ::GetDlgItem(dlg, IDC_APPLY), 0, cy - 29, 140, 24);
        ExpectChildAt(dlg, ::GetDlgItem(dlg, IDCANCEL), cx - 140, cy - 29, 140, 24);
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(dlg, IDCANCEL));
        EXPECT_EQ(WindowText(dlg), "Quietlynx V3.41");
    }
    ::PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(MainDialogTreeTest, ModalRunIsLaidOutWhenItFirstShows) {
    PrepareSystem(SystemSetup());
    win::CModalDialog<MainDlgProbe> dlg;
    g_modal = &dlg;
    g_modalSeen = false;
    g_modalTicks = 0;
    g_modalTimer = ::SetTimer(nullptr, 0, 20, &LookAtModalMain);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    if (g_modalTimer) ::KillTimer(nullptr, g_modalTimer);
    g_modalTimer = 0;
    g_modal = nullptr;
    EXPECT_TRUE(g_modalSeen) << "the dialog never showed";
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST_F(MainDialogTreeTest, MinimisedWindowPaintsItsIconWithoutFailing) {
    Start();
    ::ShowWindow(Dlg(), SW_MINIMIZE);
    ::RedrawWindow(Dlg(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump();
    EXPECT_TRUE(::IsIconic(Dlg()));
    ::ShowWindow(Dlg(), SW_RESTORE);
    Pump();
    EXPECT_FALSE(::IsIconic(Dlg()));
    RECT client;
    ::GetClientRect(Dlg(), &client);
    ExpectChildAt(Dlg(), Tree(), 0, 0, client.right, client.bottom - 100);
}

std::string OneLineBreak(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST_F(MainDialogTreeTest, PaneShowsTheTextOfTheItemUnderThePointer) {
    m_system.accounts.insert(kSupportAccountName);
    SystemSetup setup;
    setup.officeXp = true;
    Start(setup);
    HWND tree = Tree();
    const HTREEITEM media = Probe().Category(0);
    const HTREEITEM licences = Probe().TweakItem(1);

    MouseMove(tree, ItemPoint(tree, media));
    EXPECT_EQ(WindowText(Pane()), "MS Mediaplayer");
    MouseMove(tree, ItemPoint(tree, licences));
    EXPECT_EQ(WindowText(Pane()),
              "Einige Media-Dateien ben\xF6tigen Lizenzen zur Wiedergabe, diese Einstellung "
              "bewirkt, das die Lizenzen nicht mehr automatisch aus dem Internet heruntergeladen "
              "werden.");
    MouseMove(tree, ItemPoint(tree, media));
    EXPECT_EQ(WindowText(Pane()), "MS Mediaplayer");
    MouseMove(tree, EmptyPoint(tree));
    EXPECT_EQ(WindowText(Pane()), "");
    MouseMove(tree, ItemPoint(tree, licences));
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(501));

    // The dialog's own selection plays no part; the keyboard's does.
    ::SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Probe().TweakItem(4)));
    Pump();
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(501));
    ::SendMessageA(tree, WM_KEYDOWN, VK_DOWN, 0);
    Pump();
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(505));
    // The pointer, once it moves on to another item, counts again.
    MouseMove(tree, ItemPoint(tree, media));
    MouseMove(tree, ItemPoint(tree, licences));
    EXPECT_EQ(WindowText(Pane()), win::LoadResString(501));

    // What the user typed into the pane goes at the next change.
    ::SendMessageA(Pane(), WM_CHAR, 'x', 1);
    EXPECT_NE(WindowText(Pane()), win::LoadResString(501));
    MouseMove(tree, ItemPoint(tree, Probe().Category(4)));
    EXPECT_EQ(WindowText(Pane()),
              "Services sind Programme, die im Hintergrund laufen. Die genannten Services haben "
              "die m\xF6glichkeit ohne Mitwissen des Benutzers Verbindung mit dem Internet "
              "aufzunehmen. Wenn diese Funktionalit\xE4t wieder mal gebraucht wird, dann k\xF6nnen "
              "die Dienste durch einen Rechtsklick auf den jeweiligen Eintrag auch wieder "
              "gestartet werden.");

    // Two lines for the support account's text, one break between them.
    MouseMove(tree, ItemPoint(tree, Probe().TweakItem(16)));
    const std::string support = OneLineBreak(WindowText(Pane()));
    EXPECT_EQ(support, win::LoadResString(516));
    EXPECT_EQ(support.find("Diese Einstellung L\xF6scht den vorinstallierten MS Supportuser.\nZitat "),
              0u);
    EXPECT_NE(support.find(": Bei jeder Windows-XP-Installation wird n\xE4mlich automatisch der "
                           "Benutzer \x84SUPPORT_388945a0\x93 angelegt."),
              std::string::npos);
    EXPECT_EQ(std::count(support.begin(), support.end(), '\n'), 1);

    // Every item and category shows its own string, byte for byte.
    for (const TreeRow& row : ReadTree(tree)) {
        SCOPED_TRACE(row.text);
        MouseMove(tree, EmptyPoint(tree));
        MouseMove(tree, ItemPoint(tree, row.item));
        UINT id = 0;
        for (int c = 0; c < kCategoryCount; ++c) {
            if (Probe().Category(c) == row.item) id = 600 + c;
        }
        for (int t = 0; t < kTweakSlotCount; ++t) {
            if (Probe().TweakItem(t) == row.item) id = 500 + t;
        }
        ASSERT_NE(id, 0u);
        const std::string expected = win::LoadResString(id);
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(OneLineBreak(WindowText(Pane())), expected);
    }
    EXPECT_NE(win::LoadResString(500).find(" bei www.alexa.com."), std::string::npos);
}

struct EditionCase {
    const char* name;
    bool queryFails;
    std::uint16_t suite;
    bool warns;
};

TEST_F(MainDialogTreeTest, WarnsOnceBeforeShowingWhenNotXp) {
    const EditionCase cases[] = {
        {"home", false, kSuiteHome, false},
        {"professional", false, kSuiteProfessional, false},
        {"suite 0", false, 0x0000, true},
        {"suite 0x0110", false, 0x0110, true},
        {"query fails", true, kSuiteProfessional, true},
    };
    const std::string warning = "Dieses ist kein WindowsXP, ich empfehle Dir dieses Programm nicht zu benutzen.";
    for (const EditionCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_prompts.shown.clear();
        m_system.versionQueryFails = c.queryFails;
        m_system.suiteMask = c.suite;
        m_system.accounts = {kSupportAccountName};
        bool visibleWhileShown = false;
        m_prompts.onShow = [&](const ql::MemoryPrompts::Shown&) {
            for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
                char cls[64] = {};
                ::GetClassNameA(w, cls, sizeof cls);
                DWORD pid = 0;
                ::GetWindowThreadProcessId(w, &pid);
                if (pid == ::GetCurrentProcessId() && std::strcmp(cls, "#32770") == 0 &&
                    ::IsWindowVisible(w)) {
                    visibleWhileShown = true;
                }
            }
        };
        Start();
        m_prompts.onShow = nullptr;
        if (c.warns) {
            ASSERT_EQ(m_prompts.shown.size(), 1u);
            EXPECT_EQ(m_prompts.shown[0].text, warning);
            EXPECT_EQ(m_prompts.shown[0].type, 0u);
            EXPECT_EQ(m_prompts.shown[0].caption, ql::AppTitle());
            EXPECT_FALSE(visibleWhileShown);
        } else {
            EXPECT_TRUE(m_prompts.shown.empty());
        }
        // The dialog works as usual; the support item needs edition 2.
        EXPECT_EQ(Children(Tree(), nullptr).size(), 6u);
        EXPECT_EQ(Probe().TweakItem(16) != nullptr, !c.queryFails && c.suite == kSuiteProfessional);
        m_dlg.reset();
    }
}

TEST(MainDialogStrings, TableKeepsTheTextsNothingShows) {
    EXPECT_EQ(win::LoadResString(31), "Universal Plug and Play Dienst deaktivieren");
    const std::string upnp = win::LoadResString(525);
    EXPECT_FALSE(upnp.empty());
    EXPECT_NE(upnp.find("Du "), std::string::npos) << "addresses the user as the others do";
    for (UINT unused : {14u, 23u, 24u, 25u, 32u, 33u, 517u, 518u, 520u}) {
        EXPECT_EQ(win::LoadResString(unused), "") << unused;
    }
}

// A tweak with a label has its one tree row, with that label, and its texts.
TEST(OptionTreeLayout, FollowsTheCatalog) {
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
        SCOPED_TRACE(e->id);
        const TreeItemRow* row = FindTreeItem(e->id);
        if (e->labelString == 0) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->stringId, e->labelString);
        EXPECT_FALSE(win::LoadResString(static_cast<UINT>(e->labelString)).empty());
        EXPECT_FALSE(win::LoadResString(static_cast<UINT>(IDS_DESCRIPTION_BASE + e->id)).empty());
    }
    int rows = 0;
    for (int c = 0; c < kCategoryCount; ++c) {
        const TreeCategoryRow& category = TreeCategories()[c];
        EXPECT_FALSE(win::LoadResString(static_cast<UINT>(category.stringId)).empty()) << c;
        EXPECT_FALSE(win::LoadResString(static_cast<UINT>(IDS_CATEGORY_DESCRIPTION_BASE + c)).empty())
            << c;
        for (std::size_t i = 0; i < category.itemCount; ++i) {
            ++rows;
            EXPECT_NE(ql::FindCatalogEntry(category.items[i].id), nullptr) << category.items[i].id;
        }
    }
    EXPECT_EQ(rows, std::count_if(ql::CatalogBegin(), ql::CatalogEnd(),
                                  [](const ql::CatalogEntry& e) { return e.labelString != 0; }));
}

// The dialogs' messages as the string table keeps them, in Windows-1252.
TEST(MainDialogStrings, MessagesReadBackByteForByte) {
    const struct {
        UINT id;
        const char* bytes;
    } rows[] = {
        {IDS_NOT_XP_WARNING,
         "Dieses ist kein WindowsXP, ich empfehle Dir dieses Programm nicht zu benutzen."},
        {IDS_RESET_DONE, "Alle Einstellungen wurden zur\xFC" "ckgesetzt"},
        {IDS_RESET_CONFIRM,
         "Diese Funktion bewirkt das zur\xFC" "cksetzen aller Einstellungen, wie sie bei einer "
         "Neuinstallation sind, ausser dem MS Messenger, Alexa und den MS-Supportusern. Willst Du "
         "fortfahren?"},
        {IDS_CANNOT_RESET, "Diese Funktion kann nicht zur\xFC" "ckgesetzt werden."},
        {IDS_HELP_MISSING, "Ich konnte leider die Hilfedatei nicht finden [Quietlynx.chm]"},
        {IDS_STATUS_HEADLINE,
         "Jetzt wird der Status der einzelnen Einstellungen in deinem System gepr\xFC" "ft."},
        {IDS_STATUS_TICK, "Bedeutet: Diese Funktion ist bereits deaktiviert."},
        {IDS_STATUS_EXCLAIM,
         "Bedeutet: Diese Funktion ist noch nicht deaktiviert und wird ausgew\xE4hlt. Sie kann "
         "aber abgew\xE4hlt werden."},
        {IDS_TIME_SERVER_QUESTION,
         "Das Festlegen des Timeservers bedeutet, das der Windows\n"
         "Zeitgeber-Service und die Internet Zeit Synchronisation\n"
         "reaktiviert werden, m\xF6" "chtest Du das?"},
        {IDS_SERVER_TOO_LONG,
         "Der Name dieses Timeservers ist zu lang: h\xF6" "chstens 123 Zeichen passen in die\n"
         "Einstellung des Zeitgeber-Service. Es wurde nichts ge\xE4ndert."},
        {IDS_ABOUT_TEXT,
         "%s   (c) 2002-2004 Lukas Quiet\n"
         "Es gibt keine Garantie, dass dieses Programm auf Deinem Computer funktioniert. Es wurde "
         "lange getestet, aber es ist ein Ein-Mann-Projekt, und auch ich bin nur ein Mensch. Das "
         "Tool ist und bleibt KOSTENLOS! Kritik oder Verbesserungsvorschl\xE4ge schick mir bitte "
         "an "},
        {IDS_ABOUT_HOMEPAGE, ".\n\nSchau ab und zu auf "},
        {IDS_ABOUT_TEXT_END,
         " vorbei, dort findest Du Neuigkeiten zum Programm.\n"
         "Danke an alle Mitglieder vom Stillwasser-Board f\xFCr ihre Tests und Tipps!\n"
         "\n"
         "Dieses Programm widme ich meinem Freund Jonas, der mir als Mentor\n"
         "das Programmieren beigebracht hat. Danke f\xFCr alles!\n"
         "\n"
         "Geschrieben in langen N\xE4" "chten mit viel Kaffee, und es hat riesig Spa\xDF gemacht.   LQ"},
    };
    for (const auto& row : rows) EXPECT_EQ(win::LoadResString(row.id), row.bytes) << row.id;
}

enum class Closing { Escape, CloseBox, ExitButton, EnterOnTree, AltF4OnTree };

TEST_F(MainDialogTreeTest, EscapeCloseBoxAndExitCloseWithoutApplying) {
    for (Closing how :
         {Closing::Escape, Closing::CloseBox, Closing::ExitButton, Closing::EnterOnTree,
          Closing::AltF4OnTree}) {
        SCOPED_TRACE(static_cast<int>(how));
        Start();
        const SavedSystem before;  // the state the dialog started on
        const int wuauserv = ServiceStartType("wuauserv");
        HWND dlg = Dlg();
        switch (how) {
            case Closing::Escape: {
                HWND focus = ::GetFocus();
                MSG msg = {focus ? focus : dlg, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
                EXPECT_TRUE(::IsDialogMessageA(dlg, &msg));
                break;
            }
            case Closing::CloseBox:
                ::SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
                break;
            case Closing::ExitButton:
                ::SendMessageA(::GetDlgItem(dlg, IDCANCEL), BM_CLICK, 0, 0);
                break;
            case Closing::EnterOnTree: {
                // With no push button focused, Enter is the dialog's IDOK.
                ::SetFocus(Tree());
                ASSERT_EQ(::GetFocus(), Tree());
                MSG msg = {Tree(), WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {0, 0}};
                EXPECT_TRUE(::IsDialogMessageA(dlg, &msg));
                break;
            }
            case Closing::AltF4OnTree:
                ASSERT_TRUE(::SetForegroundWindow(dlg));
                ::SetFocus(Tree());
                ASSERT_EQ(::GetFocus(), Tree());
                PressKey(VK_MENU, VK_F4);
                break;
        }
        Pump();
        EXPECT_FALSE(::IsWindow(dlg));
        EXPECT_EQ(Probe().m_hWnd, nullptr);
        EXPECT_TRUE(before.RegistryUnchanged());
        EXPECT_EQ(ServiceStartType("wuauserv"), wuauserv);
        EXPECT_TRUE(m_system.starts.empty());
        EXPECT_TRUE(m_system.sleeps.empty());
        m_dlg.reset();
    }
}

}  // namespace
}  // namespace qltest
