#include "tests/ui/main_dialog_fixture.h"

#include <cstring>

#include "platform/win32/win32_platform.h"
#include "tests/engine/fresh_xp.h"
#include "tests/support/xp_paths.h"
#include "win/app.h"

namespace qltest {

const char kSupportAccountName[] = "SUPPORT_388945a0";

namespace {

constexpr int kTestWidth = 620;
constexpr int kTestHeight = 740;

using namespace qltest::xppath;

std::vector<SavedKeys::Place> CatalogPlaces() {
    return {
        {HKEY_CURRENT_USER, kPrefs, false},
        {HKEY_LOCAL_MACHINE, kErrorReporting, false},
        {HKEY_CURRENT_USER, kWebcheck, false},
        {HKEY_CURRENT_USER, kIeMain, false},
        {HKEY_CURRENT_USER, kInetSettings, false},
        {HKEY_LOCAL_MACHINE, kTerminalServer, false},
        {HKEY_LOCAL_MACHINE, kW32TimeParams, false},
        {HKEY_LOCAL_MACHINE, kExplorerAdvanced, false},
        {HKEY_LOCAL_MACHINE, kMemoryManagement, false},
        {HKEY_LOCAL_MACHINE, kOutlookExpress, false},
        {HKEY_CURRENT_USER, kGroupPolicyObjects, true},
        {HKEY_CURRENT_USER, kOfficePolicyUser, true},
        {HKEY_USERS, kOfficePolicyDefault, true},
        {HKEY_LOCAL_MACHINE, kAlexa, true},
        {HKEY_CURRENT_USER, kRun, false},
        {HKEY_CLASSES_ROOT, kMessengerClass, true},
        {HKEY_LOCAL_MACHINE, kOfficeInstall, false},
        // The policies of Windows 10 and 11, and the key the tests lay for them.
        {HKEY_LOCAL_MACHINE, "Software\\Policies\\Microsoft", true},
        {HKEY_CURRENT_USER, "Software\\Policies\\Microsoft\\Windows", true},
    };
}

// What the prefix has of its own stays; the programs it lacks are laid, and
// PrepareSystem takes away those a setup does not install. The dialog's
// system is a stand-in: no program of theirs is ever started.
bool LeftToWine(const Fact& f) {
    const PrefixKeeps* kept = KeptByWinePrefix(f);
    return kept && kept->kind == PrefixKeeps::Own;
}

// The fresh XP the engine's tests start from, laid into Wine's registry.
void LayFreshXp() {
    ql::IRegistry& registry = *ql::Win32Platform().registry;
    for (const Fact& f : FreshXpAsWineHoldsIt()) {
        if (f.kind == Fact::NoKey) {
            // The real registry removes no key with subkeys: the whole tree.
            DeleteKeyTree(reinterpret_cast<HKEY>(f.root), f.key);
        } else {
            ApplyFacts(registry, {f});
        }
    }
}

}  // namespace

std::vector<Fact> FreshXpAsWineHoldsIt() {
    std::vector<Fact> facts;
    for (const Fact& f : FreshXpRegistry()) {
        if (!LeftToWine(f)) facts.push_back(f);
    }
    return facts;
}

SavedSystem::SavedSystem() : m_keys(CatalogPlaces()), m_services({"wuauserv", "Schedule"}) {}

void PrepareSystem(const SystemSetup& setup) {
    LayFreshXp();
    if (!setup.mediaPlayerKey) DeleteKeyTree(HKEY_CURRENT_USER, kPrefs);
    if (!setup.alexaEntry) DeleteKeyTree(HKEY_LOCAL_MACHINE, kAlexa);
    if (!setup.messengerStartEntry) DeleteValue(HKEY_CURRENT_USER, kRun, "MSMSGS");
    if (!setup.messengerInstalled) DeleteKeyTree(HKEY_CLASSES_ROOT, kMessengerClass);
    if (!setup.officeXp) DeleteValue(HKEY_LOCAL_MACHINE, kOfficeInstall, "InstallCount");
    SetServiceStartType("wuauserv", static_cast<DWORD>(setup.wuauservStartType));
    SetServiceStartType("Schedule", static_cast<DWORD>(setup.scheduleStartType));
}

void MainDialogTest::SetUp() {
    win::InitRichEdit();
    // The real pointer must stay off the dialog, or its position reaches the
    // tree as mouse moves of its own.
    ::SetCursorPos(0, 0);
    ql::SetAppTitle("main_dialog_test");
    const ql::Platform& real = ql::Win32Platform();
    m_scope = std::make_unique<ql::ScopedPlatform>(
        ql::Platform{real.registry, real.services, &m_system, &m_prompts});
    m_system.suiteMask = kSuiteProfessional;
    m_saved = std::make_unique<SavedSystem>();
}

void MainDialogTest::TearDown() {
    m_dlg.reset();
    Pump();
    m_saved.reset();
    m_scope.reset();
}

void MainDialogTest::Start(const SystemSetup& setup) {
    PrepareSystem(setup);
    StartPrepared();
}

void MainDialogTest::StartPrepared() {
    m_dlg = std::make_unique<win::CModelessDialog<MainDlgProbe>>();
    ASSERT_TRUE(m_dlg->Create(nullptr));
    // Tall enough for every item and some empty space below them.
    ::SetWindowPos(m_dlg->m_hWnd, nullptr, 40, 10, kTestWidth, kTestHeight, SWP_NOZORDER);
    Pump();
}

HWND MainDialogTest::Pane() const { return ::FindWindowExA(Dlg(), nullptr, "RichEdit20A", nullptr); }

int MainDialogTest::Image(HTREEITEM item) const {
    if (!item) return -1;
    TVITEMA tv = {};
    tv.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    tv.hItem = item;
    if (!::SendMessageA(Tree(), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv))) return -1;
    EXPECT_EQ(tv.iImage, tv.iSelectedImage) << "normal and selected image differ";
    return tv.iImage;
}

void MainDialogTest::Command(WORD id) {
    ::SendMessageA(Dlg(), WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
}

std::vector<HTREEITEM> Children(HWND tree, HTREEITEM parent) {
    std::vector<HTREEITEM> out;
    HTREEITEM child = reinterpret_cast<HTREEITEM>(::SendMessageA(
        tree, TVM_GETNEXTITEM, parent ? TVGN_CHILD : TVGN_ROOT, reinterpret_cast<LPARAM>(parent)));
    while (child) {
        out.push_back(child);
        child = reinterpret_cast<HTREEITEM>(
            ::SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(child)));
    }
    return out;
}

static void ReadLevel(HWND tree, HTREEITEM parent, std::vector<TreeRow>& out) {
    for (HTREEITEM item : Children(tree, parent)) {
        char text[512] = {};
        TVITEMA tv = {};
        tv.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
        tv.hItem = item;
        tv.pszText = text;
        tv.cchTextMax = sizeof text;
        tv.stateMask = TVIS_EXPANDED;
        ::SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
        out.push_back(TreeRow{item, parent, text, tv.iImage, tv.iSelectedImage,
                              (tv.state & TVIS_EXPANDED) != 0, tv.lParam});
        ReadLevel(tree, item, out);
    }
}

std::vector<TreeRow> ReadTree(HWND tree) {
    std::vector<TreeRow> out;
    ReadLevel(tree, nullptr, out);
    return out;
}

POINT ItemPoint(HWND tree, HTREEITEM item) {
    ::SendMessageA(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    RECT r = {};
    std::memcpy(&r, &item, sizeof item);  // the message takes the item in the rectangle
    EXPECT_TRUE(::SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT EmptyPoint(HWND tree) {
    RECT client;
    ::GetClientRect(tree, &client);
    const POINT p = {client.right / 2, client.bottom - 3};
    TVHITTESTINFO hit = {};
    hit.pt = p;
    EXPECT_EQ(::SendMessageA(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 0)
        << "the tree has no empty space left";
    return p;
}

void LeftClick(HWND tree, POINT p) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    // The tree view waits for the button to come up inside its own
    // button-down handling; it must already be queued.
    ::PostMessageA(tree, WM_LBUTTONUP, 0, at);
    ::SendMessageA(tree, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Pump();
}

void RightClick(HWND tree, POINT p) {
    const LPARAM at = MAKELPARAM(p.x, p.y);
    ::PostMessageA(tree, WM_RBUTTONUP, 0, at);
    ::SendMessageA(tree, WM_RBUTTONDOWN, MK_RBUTTON, at);
    Pump();
}

void MouseMove(HWND tree, POINT p) {
    ::SendMessageA(tree, WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
    Pump();
}

void PressSpace(HWND tree) {
    ::SendMessageA(tree, WM_CHAR, ' ', 1);
    Pump();
}

void PressKey(WORD modifier, WORD key) {
    std::vector<INPUT> inputs;
    auto add = [&inputs](WORD vk, DWORD flags) {
        INPUT in = {};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(vk, 0));
        in.ki.dwFlags = flags;
        inputs.push_back(in);
    };
    if (modifier) add(modifier, 0);
    add(key, 0);
    add(key, KEYEVENTF_KEYUP);
    if (modifier) add(modifier, KEYEVENTF_KEYUP);
    ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Settle(100);
}

void Settle(DWORD ms) {
    const DWORD start = ::GetTickCount();
    do {
        Pump();
        ::Sleep(10);
    } while (::GetTickCount() - start < ms);
    Pump();
}

ClientPicture CaptureClient(HWND hwnd) {
    ClientPicture picture;
    RECT client;
    ::GetClientRect(hwnd, &client);
    POINT origin = {0, 0};
    ::ClientToScreen(hwnd, &origin);
    picture.width = client.right;
    picture.height = client.bottom;
    if (picture.width <= 0 || picture.height <= 0) return picture;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    info.bmiHeader.biHeight = -picture.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap && bits) {
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::BitBlt(memory, 0, 0, picture.width, picture.height, screen, origin.x, origin.y, SRCCOPY);
        ::GdiFlush();
        const auto* p = static_cast<const std::uint32_t*>(bits);
        picture.pixels.assign(p, p + static_cast<size_t>(picture.width) * picture.height);
        for (std::uint32_t& px : picture.pixels) px &= 0x00FFFFFF;
        ::SelectObject(memory, old);
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return picture;
}

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

std::string WindowText(HWND hwnd) {
    const int len = static_cast<int>(::SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
    std::string text(static_cast<size_t>(len) + 1, '\0');
    const int got = static_cast<int>(
        ::SendMessageA(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

namespace {
WhileModal* g_modal = nullptr;
WhileMenu* g_menu = nullptr;
WhileMenuBar* g_menuBar = nullptr;
constexpr int kMaxTicks = 200;  // 20 ms each: give up after four seconds

struct Found {
    HWND main;
    HWND dialog;
};

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (hwnd != f->main && ::IsWindowVisible(hwnd) && std::string(cls) == "#32770") {
        f->dialog = hwnd;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindMenu(HWND hwnd, LPARAM param) {
    char cls[64] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (::IsWindowVisible(hwnd) && std::string(cls) == "#32768") {
        *reinterpret_cast<HWND*>(param) = hwnd;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

WhileModal::WhileModal(HWND mainDialog, std::function<void(HWND)> look, CloseBy how)
    : m_main(mainDialog), m_look(std::move(look)), m_how(how) {
    g_modal = this;
    m_timer = ::SetTimer(nullptr, 0, 20, &WhileModal::Tick);
}

WhileModal::~WhileModal() {
    if (m_timer) ::KillTimer(nullptr, m_timer);
    g_modal = nullptr;
}

void CALLBACK WhileModal::Tick(HWND, UINT, UINT_PTR, DWORD) {
    WhileModal* self = g_modal;
    if (!self || !self->m_timer) return;
    Found f{self->m_main, nullptr};
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&f));
    if (!f.dialog) {
        if (++self->m_ticks > kMaxTicks) {
            ::KillTimer(nullptr, self->m_timer);
            self->m_timer = 0;
        }
        return;
    }
    ::KillTimer(nullptr, self->m_timer);
    self->m_timer = 0;
    self->m_seen = true;
    self->m_caption = WindowText(f.dialog);
    if (self->m_look) self->m_look(f.dialog);
    switch (self->m_how) {
        case CloseBy::Ok: ::PostMessageA(f.dialog, WM_COMMAND, IDOK, 0); break;
        case CloseBy::Cancel: ::PostMessageA(f.dialog, WM_COMMAND, IDCANCEL, 0); break;
        case CloseBy::CloseBox: ::PostMessageA(f.dialog, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    }
}

WhileMenu::WhileMenu(End how) : m_how(how) {
    g_menu = this;
    m_timer = ::SetTimer(nullptr, 0, 20, &WhileMenu::Tick);
}

WhileMenu::~WhileMenu() {
    if (m_timer) ::KillTimer(nullptr, m_timer);
    g_menu = nullptr;
}

void CALLBACK WhileMenu::Tick(HWND, UINT, UINT_PTR, DWORD) {
    WhileMenu* self = g_menu;
    if (!self || !self->m_timer) return;
    HWND shown = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), &FindMenu, reinterpret_cast<LPARAM>(&shown));
    if (!shown) {
        if (++self->m_ticks > kMaxTicks) {
            ::KillTimer(nullptr, self->m_timer);
            self->m_timer = 0;
        }
        return;
    }
    ::KillTimer(nullptr, self->m_timer);
    self->m_timer = 0;
    self->m_seen = true;
    ::GetWindowRect(shown, &self->m_rect);
    if (self->m_how == WhileMenu::End::ChooseFirst) {
        // The menu's own loop reads the keys from the queue.
        ::PostMessageA(shown, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(shown, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        ::EndMenu();
    }
}

WhileMenuBar::WhileMenuBar() {
    g_menuBar = this;
    m_timer = ::SetTimer(nullptr, 0, 20, &WhileMenuBar::Tick);
}

WhileMenuBar::~WhileMenuBar() {
    if (m_timer) ::KillTimer(nullptr, m_timer);
    g_menuBar = nullptr;
}

void CALLBACK WhileMenuBar::Tick(HWND, UINT, UINT_PTR, DWORD) {
    WhileMenuBar* self = g_menuBar;
    if (!self || !self->m_timer) return;
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (!::GetGUIThreadInfo(::GetCurrentThreadId(), &info) || !(info.flags & GUI_INMENUMODE)) {
        if (++self->m_ticks > kMaxTicks) {
            ::KillTimer(nullptr, self->m_timer);
            self->m_timer = 0;
        }
        return;
    }
    ::KillTimer(nullptr, self->m_timer);
    self->m_timer = 0;
    self->m_seen = true;
    self->m_owner = info.hwndMenuOwner;
    HMENU bar = ::GetMenu(info.hwndMenuOwner);
    for (int i = 0; bar && i < ::GetMenuItemCount(bar); ++i) {
        if (::GetMenuState(bar, static_cast<UINT>(i), MF_BYPOSITION) & MF_HILITE) self->m_lit = i;
    }
    ::EndMenu();
}

}  // namespace qltest
