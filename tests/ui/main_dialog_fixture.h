// What the main dialog's tests share: the platform they run on (Wine's
// registry and services, in-memory system and prompts), a dialog that shows
// its insides, a known system state that is put back afterwards, and ways to
// read the tree and to press keys and mouse buttons on it.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/memory/memory_system.h"
#include "platform/platform.h"
#include "res/resource.h"
#include "tests/engine/fresh_xp.h"
#include "tests/ui/main_dialog_registry.h"
#include "tests/ui/main_dialog_services.h"
#include "ui/main_dlg.h"

namespace qltest {

extern const char kSupportAccountName[];
constexpr std::uint16_t kSuiteProfessional = 0x0100;
constexpr std::uint16_t kSuiteHome = 0x0300;

// The main dialog with its item tables readable.
class MainDlgProbe : public CMainDlg {
public:
    struct MenuCall {
        int x, y;
        HTREEITEM item;
    };
    MainDlgProbe() : CMainDlg(nullptr) {}
    HTREEITEM TweakItem(int id) const { return m_hTweakItem[id]; }
    HTREEITEM Category(int index) const { return m_hCategory[index]; }
    HTREEITEM MenuItem() const { return m_hMenuItem; }
    void OnTreeItemMenu(int x, int y, HTREEITEM item) override {
        menuCalls.push_back({x, y, item});
        CMainDlg::OnTreeItemMenu(x, y, item);
    }
    std::vector<MenuCall> menuCalls;
};

// How the test wants the system before the dialog starts.
struct SystemSetup {
    bool officeXp = false;
    bool messengerStartEntry = true;  // false: id 14 in effect
    bool messengerInstalled = true;   // false: id 15 in effect
    bool alexaEntry = true;           // false: id 0 in effect
    bool mediaPlayerKey = true;       // false: ids 1-3 cannot be applied
    int wuauservStartType = SERVICE_DEMAND_START;
    int scheduleStartType = SERVICE_DEMAND_START;
};

// Every key and service the catalog touches, saved for the test's length.
class SavedSystem {
public:
    SavedSystem();
    bool RegistryUnchanged() const { return m_keys.Unchanged(); }

private:
    SavedKeys m_keys;
    SavedServices m_services;
};

// The fresh-XP facts (tests/engine/fresh_xp.h) that PrepareSystem lays into
// Wine's registry: all but those the prefix keeps as its own.
std::vector<Fact> FreshXpAsWineHoldsIt();

// Lays down the fresh XP the engine's tests start from (tests/engine/fresh_xp.h),
// in which no tweak with a tree item is in effect, then what the setup asks
// for.
void PrepareSystem(const SystemSetup& setup);

class MainDialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the dialog modelessly, as the program would show it.
    void Start(const SystemSetup& setup = SystemSetup());
    void StartPrepared();  // without writing a state first
    HWND Dlg() const { return m_dlg->m_hWnd; }
    HWND Tree() const { return ::GetDlgItem(Dlg(), IDC_OPTION_TREE); }
    HWND Pane() const;
    HWND ApplyButton() const { return ::GetDlgItem(Dlg(), IDC_APPLY); }
    MainDlgProbe& Probe() { return *m_dlg; }

    int Image(HTREEITEM item) const;
    int ImageOf(int id) const { return Image(m_dlg->TweakItem(id)); }
    void Command(WORD id);

    ql::MemorySystem m_system;
    ql::MemoryPrompts m_prompts;
    std::unique_ptr<ql::ScopedPlatform> m_scope;
    std::unique_ptr<SavedSystem> m_saved;
    std::unique_ptr<win::CModelessDialog<MainDlgProbe>> m_dlg;
};

// The tree as it stands, in display order.
struct TreeRow {
    HTREEITEM item;
    HTREEITEM parent;
    std::string text;
    int image;
    int selectedImage;
    bool expanded;
    LPARAM data;
};
std::vector<TreeRow> ReadTree(HWND tree);
std::vector<HTREEITEM> Children(HWND tree, HTREEITEM parent);

// The middle of an item's text (client coordinates of the tree).
POINT ItemPoint(HWND tree, HTREEITEM item);
// A point below the last item: no item there.
POINT EmptyPoint(HWND tree);
void LeftClick(HWND tree, POINT p);
void RightClick(HWND tree, POINT p);
void MouseMove(HWND tree, POINT p);
void PressSpace(HWND tree);
// Keys pressed as the keyboard does, through the system's input: they reach
// the focused window of the active one. modifier 0 for none.
void PressKey(WORD modifier, WORD key);
void Pump();
// Pumps for a while, so that the display settles.
void Settle(DWORD ms);
std::string WindowText(HWND hwnd);

// What the screen shows of a window's client area, read back pixel by
// pixel (0x00RRGGBB).
struct ClientPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // row by row from the top
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
ClientPicture CaptureClient(HWND hwnd);

// Runs code while the next modal dialog of this thread is up (looked at once
// it is visible), then closes that dialog with the given message.
enum class CloseBy { Ok, Cancel, CloseBox };
class WhileModal {
public:
    WhileModal(HWND mainDialog, std::function<void(HWND)> look, CloseBy how);
    ~WhileModal();
    bool Seen() const { return m_seen; }
    const std::string& Caption() const { return m_caption; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    HWND m_main;
    std::function<void(HWND)> m_look;
    CloseBy m_how;
    UINT_PTR m_timer = 0;
    int m_ticks = 0;
    bool m_seen = false;
    std::string m_caption;
};

// Ends the next popup menu of this thread once it shows: dismissed, or by
// choosing its first item with the arrow and Enter keys.
class WhileMenu {
public:
    enum class End { Dismiss, ChooseFirst };
    explicit WhileMenu(End how = End::Dismiss);
    // Where the menu showed (screen coordinates).
    RECT Rect() const { return m_rect; }
    ~WhileMenu();
    bool Seen() const { return m_seen; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    End m_how;
    UINT_PTR m_timer = 0;
    int m_ticks = 0;
    bool m_seen = false;
    RECT m_rect = {};
};

// Ends the menu mode of this thread once it starts, as Escape would: the
// menu bar lit from the keyboard shows no popup, so the thread's GUI state
// tells that it is in a menu loop, and whose.
class WhileMenuBar {
public:
    WhileMenuBar();
    ~WhileMenuBar();
    bool Seen() const { return m_seen; }
    // The window whose menu bar it was.
    HWND Owner() const { return m_owner; }
    // The position of the lit item of that menu bar, -1 for none.
    int Lit() const { return m_lit; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    UINT_PTR m_timer = 0;
    int m_ticks = 0;
    bool m_seen = false;
    HWND m_owner = nullptr;
    int m_lit = -1;
};

}  // namespace qltest
