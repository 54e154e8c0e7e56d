// The menu and popup commands: resetting all tweaks, the recommended
// selection, unlocking the expert items, the reset popup and resetting one
// item, help, home page, mail, the about and time server dialogs.
#include <cstring>
#include <set>
#include <string>

#include "platform/win32/admin_only.h"
#include "platform/win32/win32_platform.h"
#include "tests/support/service_spy.h"
#include "tests/ui/main_dialog_fixture.h"
#include "tests/ui/time_service.h"
#include "win/controls.h"

namespace qltest {
namespace {

constexpr int kCheckOff = 0, kCheckOn = 1, kRadioOn = 3, kLocked = 4, kTick = 5, kMarked = 12;

const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kAlexa[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kMessengerClass[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}";
const char kCannotReset[] = "Diese Funktion kann nicht zur\xFC" "ckgesetzt werden.";
const char kMessengerMissing[] =
    "Der MS Messenger ist auf diesem System nicht installiert, somit kann diese Funktion nicht "
    "r\xFC" "ckg\xE4" "ngig gemacht werden.";

class MainDialogCommandsTest : public MainDialogTest {
protected:
    void ExpectImages(const std::vector<std::pair<int, int>>& expected) {
        for (const auto& e : expected) EXPECT_EQ(ImageOf(e.first), e.second) << "tweak " << e.first;
    }
    void Click(int id) { LeftClick(Tree(), ItemPoint(Tree(), Probe().TweakItem(id))); }
    // A right-click on an item; the popup menu, if it opens, is dismissed.
    bool RightClickItem(HTREEITEM item) {
        WhileMenu menu;
        RightClick(Tree(), ItemPoint(Tree(), item));
        return menu.Seen();
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& s : m_prompts.shown) out.push_back(s.text);
        return out;
    }
};

TEST_F(MainDialogCommandsTest, CancellingTheResetChangesNothing) {
    Start();
    Click(4);
    const SavedSystem started;
    m_prompts.answers = {ql::kIdCancel};
    Command(ID_RESET_ALL);
    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].text, win::LoadResString(40));
    EXPECT_EQ(m_prompts.shown[0].text,
              "Diese Funktion bewirkt das zur\xFC" "cksetzen aller Einstellungen, wie sie bei einer "
              "Neuinstallation sind, ausser dem MS Messenger, Alexa und den MS-Supportusern. Willst "
              "Du fortfahren?");
    EXPECT_EQ(m_prompts.shown[0].type, 1u);
    EXPECT_EQ(m_prompts.shown[0].caption, ql::AppTitle());
    EXPECT_TRUE(started.RegistryUnchanged());
    EXPECT_EQ(ServiceStartType("wuauserv"), SERVICE_DEMAND_START);
    EXPECT_EQ(ImageOf(4), kCheckOff) << "no refresh either";
}

// Only OK resets: a box that could not be shown answers 0, and no other
// button means yes either.
TEST_F(MainDialogCommandsTest, ResetAllRunsOnlyOnOk) {
    SystemSetup setup;
    setup.wuauservStartType = 4;
    Start(setup);
    ASSERT_EQ(ImageOf(10), kTick);
    ::EnableWindow(ApplyButton(), FALSE);
    const SavedSystem started;
    for (int answer : {0, IDABORT, IDNO}) {
        SCOPED_TRACE(answer);
        m_prompts.shown.clear();
        m_prompts.answers = {answer};
        Command(ID_RESET_ALL);
        EXPECT_EQ(Texts(), (std::vector<std::string>{win::LoadResString(40)}));
        EXPECT_TRUE(started.RegistryUnchanged());
        EXPECT_EQ(ServiceStartType("wuauserv"), 4);
        EXPECT_EQ(ImageOf(10), kTick);
        EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    }
}

TEST_F(MainDialogCommandsTest, ResetAllWithoutMessengerShowsBothMessagesInOrder) {
    m_system.accounts = {kSupportAccountName};
    SystemSetup setup;
    setup.messengerInstalled = false;
    Start(setup);
    ::SendMessageA(ApplyButton(), BM_CLICK, 0, 0);
    Pump();
    ASSERT_FALSE(::IsWindowEnabled(ApplyButton()));
    ASSERT_EQ(ImageOf(4), kTick);
    ASSERT_EQ(ServiceStartType("wuauserv"), 4);
    m_system.starts.clear();

    m_prompts.shown.clear();
    m_prompts.answers = {ql::kIdOk};
    Command(ID_RESET_ALL);
    EXPECT_EQ(Texts(), (std::vector<std::string>{win::LoadResString(40), kMessengerMissing,
                                                 "Alle Einstellungen wurden zur\xFC" "ckgesetzt"}));
    ASSERT_EQ(m_prompts.shown.size(), 3u);
    EXPECT_EQ(m_prompts.shown[2].type, 0u);

    // The Windows defaults are back and marked as not in effect.
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport"), 1);
    EXPECT_EQ(ServiceStartType("wuauserv"), SERVICE_AUTO_START);
    ExpectImages({{4, kMarked}, {10, kMarked}, {1, kMarked}});
    EXPECT_TRUE(::IsWindowEnabled(ApplyButton()));
    // Alexa, the removed Messenger and the support account stay as they are.
    EXPECT_TRUE(ValueExists(HKEY_LOCAL_MACHINE, kAlexa, "Script"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kMessengerClass));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kRun, "MSMSGS"));
    EXPECT_TRUE(m_system.starts.empty());
    EXPECT_EQ(ImageOf(15), kTick);
    EXPECT_NE(Probe().TweakItem(16), nullptr);
}

TEST_F(MainDialogCommandsTest, RecommendedSelectionRelocksAndUndoesTicks) {
    m_system.accounts = {kSupportAccountName};
    Start();
    Command(ID_UNLOCK_EXPERT);
    ExpectImages({{0, kMarked}, {12, kMarked}});
    Click(4);
    Click(22);
    Click(13);
    Click(15);
    ExpectImages({{4, kCheckOff}, {22, kCheckOn}, {15, kRadioOn}});
    m_system.accounts.clear();
    Probe().RefreshStatus();
    ASSERT_EQ(Probe().TweakItem(16), nullptr);
    m_system.accounts = {kSupportAccountName};
    ::EnableWindow(ApplyButton(), FALSE);
    m_prompts.shown.clear();

    Command(ID_RECOMMENDED);
    ExpectImages({{0, kLocked}, {12, kLocked}, {4, kMarked}, {22, kCheckOff}, {13, kRadioOn},
                  {15, 2}, {16, kCheckOff}});
    EXPECT_EQ(::SendMessageA(Tree(), TVM_GETNEXTITEM, TVGN_CARET, 0), 0) << "nothing selected";
    EXPECT_TRUE(m_prompts.shown.empty());
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    // The tables point at the new items.
    for (const TreeRow& row : ReadTree(Tree())) {
        bool known = false;
        for (int i = 0; i < kTweakSlotCount; ++i) known = known || Probe().TweakItem(i) == row.item;
        for (int c = 0; c < kCategoryCount; ++c) known = known || Probe().Category(c) == row.item;
        EXPECT_TRUE(known) << row.text;
    }
}

TEST_F(MainDialogCommandsTest, UnlockingMarksBothExpertsAndApplySwitchesThemOff) {
    Start();
    ExpectImages({{0, kLocked}, {12, kLocked}});
    Command(ID_UNLOCK_EXPERT);
    ExpectImages({{0, kMarked}, {12, kMarked}});
    ::SendMessageA(ApplyButton(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, kAlexa));
    EXPECT_EQ(ServiceStartType("Schedule"), 4);
    ExpectImages({{0, kTick}, {12, kTick}});
    // Again: the ticks are in effect, so they stay.
    Command(ID_UNLOCK_EXPERT);
    ExpectImages({{0, kTick}, {12, kTick}});
}

TEST_F(MainDialogCommandsTest, UnlockingUnticksAnExpertTheUserCannotHaveTicked) {
    Start();
    Command(ID_UNLOCK_EXPERT);
    Click(12);  // marked -> off
    Click(12);  // off -> on
    EXPECT_EQ(ImageOf(12), kCheckOn);
    Command(ID_UNLOCK_EXPERT);  // enabled and unticked, then marked by the refresh
    EXPECT_EQ(ImageOf(12), kMarked);
}

TEST_F(MainDialogCommandsTest, PopupOpensOnlyOnGreenTicks) {
    SystemSetup setup;
    setup.alexaEntry = false;
    setup.wuauservStartType = 4;
    Start(setup);
    ASSERT_EQ(ImageOf(10), kTick);
    ASSERT_EQ(ImageOf(0), kTick);

    for (HTREEITEM item : {Probe().TweakItem(4), Probe().TweakItem(22), Probe().TweakItem(12),
                           Probe().TweakItem(13), Probe().TweakItem(14), Probe().Category(0)}) {
        EXPECT_FALSE(RightClickItem(item));
    }
    {
        WhileMenu menu;
        RightClick(Tree(), EmptyPoint(Tree()));
        EXPECT_FALSE(menu.Seen());
    }
    EXPECT_TRUE(Probe().menuCalls.empty());
    EXPECT_EQ(Probe().MenuItem(), nullptr);

    const POINT at = ItemPoint(Tree(), Probe().TweakItem(10));
    EXPECT_TRUE(RightClickItem(Probe().TweakItem(10)));
    ASSERT_EQ(Probe().menuCalls.size(), 1u);
    EXPECT_EQ(Probe().menuCalls[0].item, Probe().TweakItem(10));
    EXPECT_EQ(Probe().menuCalls[0].x, at.x);
    EXPECT_EQ(Probe().menuCalls[0].y, at.y);
    EXPECT_EQ(Probe().MenuItem(), Probe().TweakItem(10));
    // Dismissing the menu does nothing.
    EXPECT_EQ(ServiceStartType("wuauserv"), 4);
    EXPECT_TRUE(m_system.sleeps.empty());
}

struct MenuKeyCase {
    const char* name;
    WORD modifier;
    WORD key;
};

// Shift+F10 and the menu key open the reset popup for the selected item
// when it shows the green tick, below the item's text; its command resets
// that item. On any other item they open nothing.
TEST_F(MainDialogCommandsTest, KeyboardOpensTheResetPopupOfTheSelectedTickedItem) {
    SystemSetup setup;
    setup.wuauservStartType = 4;
    Start(setup);
    ASSERT_TRUE(::SetForegroundWindow(Dlg()));
    ::SetFocus(Tree());
    Pump();
    ASSERT_EQ(::GetFocus(), Tree());
    const MenuKeyCase cases[] = {{"Shift+F10", VK_SHIFT, VK_F10}, {"menu key", 0, VK_APPS}};
    for (const MenuKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (HTREEITEM item : {Probe().TweakItem(4), Probe().TweakItem(22), Probe().TweakItem(13),
                               Probe().Category(4)}) {
            ::SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
            WhileMenu menu;
            PressKey(c.modifier, c.key);
            EXPECT_FALSE(menu.Seen());
        }
        EXPECT_TRUE(Probe().menuCalls.empty());

        SetServiceStartType("wuauserv", 4);
        Probe().RefreshStatus();
        const HTREEITEM updates = Probe().TweakItem(10);
        ASSERT_EQ(ImageOf(10), kTick);
        ::SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(updates));
        RECT text = {};
        std::memcpy(&text, &updates, sizeof updates);
        ASSERT_TRUE(::SendMessageA(Tree(), TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text)));
        m_system.sleeps.clear();
        Probe().menuCalls.clear();
        WhileMenu menu(WhileMenu::End::ChooseFirst);
        PressKey(c.modifier, c.key);
        Settle(200);
        ASSERT_TRUE(menu.Seen());
        ASSERT_EQ(Probe().menuCalls.size(), 1u);
        EXPECT_EQ(Probe().menuCalls[0].item, updates);
        EXPECT_EQ(Probe().menuCalls[0].x, text.left);
        EXPECT_EQ(Probe().menuCalls[0].y, text.bottom);
        POINT at = {text.left, text.bottom};
        ::ClientToScreen(Dlg(), &at);
        EXPECT_EQ(menu.Rect().left, at.x);
        EXPECT_EQ(menu.Rect().top, at.y);
        // The one item of the popup: the reset, its wait and the refresh.
        EXPECT_EQ(Probe().MenuItem(), updates);
        EXPECT_EQ(m_system.sleeps, (std::vector<std::uint32_t>{1000}));
        EXPECT_EQ(ServiceStartType("wuauserv"), SERVICE_AUTO_START);
        EXPECT_EQ(ImageOf(10), kMarked);
        EXPECT_TRUE(m_prompts.shown.empty());
        Probe().menuCalls.clear();
    }
}

// F10 and a lone Alt light the menu bar's first pop-up from whichever
// control has the focus, the tree included, and the focus stays there.
TEST_F(MainDialogCommandsTest, F10AndAltReachTheMenuBarFromEveryControl) {
    Start();
    ASSERT_TRUE(::SetForegroundWindow(Dlg()));
    const struct {
        const char* name;
        HWND control;
    } focuses[] = {{"tree", Tree()}, {"apply", ApplyButton()}, {"exit", ::GetDlgItem(Dlg(), IDCANCEL)}};
    for (const auto& focus : focuses) {
        for (WORD key : {static_cast<WORD>(VK_F10), static_cast<WORD>(VK_MENU)}) {
            SCOPED_TRACE(::testing::Message() << focus.name << ", key " << key);
            ::SetFocus(focus.control);
            Pump();
            ASSERT_EQ(::GetFocus(), focus.control);
            WhileMenuBar bar;
            PressKey(0, key);
            EXPECT_TRUE(bar.Seen());
            EXPECT_EQ(bar.Owner(), Dlg());
            EXPECT_EQ(bar.Lit(), 0) << "\"Spezial\"";
            EXPECT_EQ(::GetFocus(), focus.control);
        }
    }
    EXPECT_TRUE(Probe().menuCalls.empty());
    EXPECT_TRUE(m_prompts.shown.empty());
}

struct ResetCase {
    const char* name;
    int id;
    bool unlockFirst;
    int afterReset;
    bool (*restored)();
};

TEST_F(MainDialogCommandsTest, ResettingOneItemWaitsThenRefreshes) {
    const ResetCase cases[] = {
        {"service", 10, false, kMarked,
         [] { return ServiceStartType("wuauserv") == SERVICE_AUTO_START; }},
        // The tick goes: the item is locked again, as it was before its
        // tweak took effect, or ticked for applying once unlocked.
        {"locked expert service", 12, false, kLocked,
         [] { return ServiceStartType("Schedule") == SERVICE_AUTO_START; }},
        {"unlocked expert service", 12, true, kMarked,
         [] { return ServiceStartType("Schedule") == SERVICE_AUTO_START; }},
        {"registry value", 4, false, kMarked,
         [] { return ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport") == 1; }},
    };
    for (const ResetCase& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSetup setup;
        setup.wuauservStartType = 4;
        setup.scheduleStartType = 4;
        PrepareSystem(setup);
        SetDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", 0);
        StartPrepared();
        if (c.unlockFirst) Command(ID_UNLOCK_EXPERT);
        ASSERT_EQ(ImageOf(c.id), kTick);
        m_system.sleeps.clear();
        m_system.events.clear();
        EXPECT_TRUE(RightClickItem(Probe().TweakItem(c.id)));
        Command(ID_RESET_ITEM);
        EXPECT_EQ(m_system.sleeps, (std::vector<std::uint32_t>{1000}));
        EXPECT_TRUE(m_prompts.shown.empty());
        EXPECT_EQ(ImageOf(c.id), c.afterReset);
        EXPECT_TRUE(c.restored());
        m_dlg.reset();
    }
}

TEST_F(MainDialogCommandsTest, AlexaUninstallAndNoItemCannotBeReset) {
    SystemSetup setup;
    setup.alexaEntry = false;
    setup.messengerInstalled = false;
    Start(setup);
    const SavedSystem started;
    // No popup has been opened yet.
    Command(ID_RESET_ITEM);
    for (int id : {0, 15}) {
        ASSERT_EQ(ImageOf(id), kTick);
        EXPECT_TRUE(RightClickItem(Probe().TweakItem(id)));
        Command(ID_RESET_ITEM);
    }
    EXPECT_EQ(Texts(), (std::vector<std::string>{kCannotReset, kCannotReset, kCannotReset}));
    for (const auto& s : m_prompts.shown) EXPECT_EQ(s.type, 0u);
    EXPECT_TRUE(m_system.sleeps.empty());
    EXPECT_TRUE(started.RegistryUnchanged());
}

// Passes every call on and notes, at each program start and each wait, the
// cursor that is showing.
class CursorWatch : public ql::ISystem {
public:
    explicit CursorWatch(ql::ISystem& real) : m_real(real) {}
    bool StartProgram(const ql::StartRecord& record) override {
        Note(std::string("start ") + (record.lpFile ? record.lpFile : ""));
        return m_real.StartProgram(record);
    }
    void Sleep(std::uint32_t ms) override {
        Note("sleep " + std::to_string(ms));
        m_real.Sleep(ms);
    }
    bool QueryVersion(ql::OsVersion* out) override { return m_real.QueryVersion(out); }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                       std::uint32_t* sidSize, char* domain, std::uint32_t* domainSize) override {
        return m_real.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                            const char* parameters, const char* directory, int show) override {
        return m_real.ShellOpen(owner, verb, file, parameters, directory, show);
    }
    void MessageBeep(std::uint32_t type) override { m_real.MessageBeep(type); }
    bool SystemFolder(char* buffer, std::uint32_t size) override {
        return m_real.SystemFolder(buffer, size);
    }

    void Note(const std::string& what) {
        calls.push_back(what);
        waiting.push_back(::GetCursor() == ::LoadCursor(nullptr, IDC_WAIT));
    }
    std::vector<std::string> calls;
    std::vector<bool> waiting;

private:
    ql::ISystem& m_real;
};

// Passes every call on and says when a service manager is opened.
class CursorNotingServices : public ServiceSpy {
public:
    CursorNotingServices(ql::IServiceControl& inner, std::function<void()> onOpen)
        : ServiceSpy(inner), m_onOpen(std::move(onOpen)) {}
    ql::ScHandle OpenManager(const char* machine, const char* database,
                             std::uint32_t access) override {
        m_onOpen();
        return ServiceSpy::OpenManager(machine, database, access);
    }

private:
    std::function<void()> m_onOpen;
};

TEST_F(MainDialogCommandsTest, WaitCursorShowsWhileTheEngineWorks) {
    SystemSetup setup;
    setup.wuauservStartType = 4;
    Start(setup);
    const HCURSOR arrow = ::LoadCursor(nullptr, IDC_ARROW);
    ::SetCursor(arrow);
    CursorWatch watch(ql::System());
    ql::ScopedPlatform scope(
        ql::Platform{&ql::Registry(), &ql::Services(), &watch, &ql::Prompts()});

    // Applying: the Messenger removal starts a program and waits for it.
    Click(15);
    ::SendMessageA(ApplyButton(), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"start C:\\WINDOWS\\system32\\RunDll32.exe", "sleep 10000"}));
    EXPECT_EQ(watch.waiting, (std::vector<bool>{true, true}));
    EXPECT_EQ(::GetCursor(), arrow) << "the cursor comes back after applying";

    // Resetting one item: the wait before the refresh.
    watch.calls.clear();
    watch.waiting.clear();
    ASSERT_EQ(ImageOf(10), kTick);
    EXPECT_TRUE(RightClickItem(Probe().TweakItem(10)));
    Command(ID_RESET_ITEM);
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"sleep 1000"}));
    EXPECT_EQ(watch.waiting, (std::vector<bool>{true}));
    EXPECT_EQ(::GetCursor(), arrow);

    // Resetting everything: the engine's own message comes while it works.
    // A real box leaves its arrow showing when it goes, which the prompts
    // here do too; the service calls that follow show what the user sees.
    DeleteKeyTree(HKEY_CLASSES_ROOT, kMessengerClass);
    auto cursor = [] {
        return std::string(::GetCursor() == ::LoadCursor(nullptr, IDC_WAIT) ? "wait" : "arrow");
    };
    std::vector<std::string> events;
    CursorNotingServices services(ql::Services(), [&] { events.push_back(cursor()); });
    ql::ScopedPlatform serviceScope(
        ql::Platform{&ql::Registry(), &services, &watch, &ql::Prompts()});
    m_prompts.onShow = [&](const ql::MemoryPrompts::Shown&) {
        events.push_back(cursor() + " box");
        ::SetCursor(arrow);
    };
    m_prompts.shown.clear();
    m_prompts.answers = {ql::kIdOk};
    Command(ID_RESET_ALL);
    m_prompts.onShow = nullptr;
    ASSERT_EQ(Texts(), (std::vector<std::string>{win::LoadResString(40), kMessengerMissing,
                                                 win::LoadResString(39)}));
    std::vector<std::string> boxes;
    int callsBetweenTheMessages = 0;
    for (const std::string& e : events) {
        if (e.size() > 4 && e.compare(e.size() - 4, 4, " box") == 0) {
            boxes.push_back(e);
        } else {
            EXPECT_EQ(e, "wait") << "service call after " << boxes.size() << " messages";
            callsBetweenTheMessages += boxes.size() == 2;
        }
    }
    EXPECT_EQ(boxes, (std::vector<std::string>{"arrow box", "wait box", "arrow box"}))
        << "the question and the closing message with the arrow, the engine's while it works";
    EXPECT_GT(callsBetweenTheMessages, 0) << "the reset goes on after the engine's message";
    EXPECT_EQ(::GetCursor(), arrow);

    // Resetting one item whose reset tells of the missing Messenger: the
    // wait after the message still shows the hourglass.
    DeleteValue(HKEY_CURRENT_USER, kRun, "MSMSGS");
    Probe().RefreshStatus();
    ASSERT_EQ(ImageOf(14), kTick);
    watch.calls.clear();
    watch.waiting.clear();
    m_prompts.shown.clear();
    m_prompts.onShow = [&](const ql::MemoryPrompts::Shown&) { ::SetCursor(arrow); };
    EXPECT_TRUE(RightClickItem(Probe().TweakItem(14)));
    Command(ID_RESET_ITEM);
    m_prompts.onShow = nullptr;
    EXPECT_EQ(Texts(), (std::vector<std::string>{kMessengerMissing}));
    EXPECT_EQ(watch.calls, (std::vector<std::string>{"sleep 1000"}));
    EXPECT_EQ(watch.waiting, (std::vector<bool>{true}));
    EXPECT_EQ(::GetCursor(), arrow);
}

// The folder this test program was started from, with its trailing backslash.
std::string OwnFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.rfind('\\') + 1);
}

TEST_F(MainDialogCommandsTest, MissingHelpFileBeepsThenSays) {
    Start();
    const std::string help = OwnFolder() + "Quietlynx.chm";
    for (WORD command : {WORD(ID_HELP_INDEX), WORD(ID_HELP_CONTENTS)}) {
        SCOPED_TRACE(command);
        m_system.shellResult = 2;
        m_system.events.clear();
        m_system.shellCalls.clear();
        m_prompts.shown.clear();
        std::vector<std::string> eventsWhenShown;
        m_prompts.onShow = [&](const ql::MemoryPrompts::Shown&) { eventsWhenShown = m_system.events; };
        Command(command);
        ASSERT_EQ(m_system.shellCalls.size(), 1u);
        const auto& call = m_system.shellCalls[0];
        EXPECT_EQ(call.owner, 0u);
        EXPECT_EQ(call.verb, "open");
        // The program's own file, never one the current directory holds.
        EXPECT_EQ(call.file, help);
        EXPECT_FALSE(call.hasParameters);
        EXPECT_FALSE(call.hasDirectory);
        EXPECT_EQ(call.show, 1);
        EXPECT_EQ(eventsWhenShown, (std::vector<std::string>{"shell " + help, "beep 0"}));
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               "Ich konnte leider die Hilfedatei nicht finden [Quietlynx.chm]"}));
        m_prompts.onShow = nullptr;

        m_system.shellResult = 33;
        m_system.beeps.clear();
        m_prompts.shown.clear();
        Command(command);
        EXPECT_TRUE(m_system.beeps.empty());
        EXPECT_TRUE(m_prompts.shown.empty());
    }
}

// A compiled help file can run commands, and the program runs as
// administrator: it opens its help only where no one else can have put or
// changed it, the folder as much as the file.
TEST_F(MainDialogCommandsTest, AHelpFileOthersCouldChangeIsNotOpened) {
    Start();
    const std::string help = OwnFolder() + "Quietlynx.chm";
    const std::string folder = OwnFolder();
    struct Case {
        const char* what;
        std::set<std::string> openToOthers;
        bool opened;
    };
    const Case cases[] = {
        {"folder and file only administrators can change", {}, true},
        {"a folder others can write", {folder}, false},
        {"a file others can write", {help}, false},
        {"both", {folder, help}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_system.openToOthers = c.openToOthers;
        m_system.shellResult = 42;
        m_system.shellCalls.clear();
        m_system.beeps.clear();
        m_prompts.shown.clear();
        Command(ID_HELP_INDEX);
        EXPECT_EQ(m_system.shellCalls.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(m_system.beeps, c.opened ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{0});
        EXPECT_EQ(Texts(), c.opened ? std::vector<std::string>{}
                                    : std::vector<std::string>{
                                          "Ich konnte leider die Hilfedatei nicht finden [Quietlynx.chm]"});
    }
    m_system.openToOthers.clear();
}

// The real shell and file system: a help file planted beside the program, in
// a folder its user can write (as a download folder is), is not opened.
TEST_F(MainDialogCommandsTest, APlantedHelpFileBesideTheProgramIsNotOpened) {
    Start();
    const std::string planted = OwnFolder() + "Quietlynx.chm";
    ASSERT_FALSE(ql::OnlyAdministratorsCanChange(OwnFolder().c_str()))
        << "the test needs a folder its user can write";
    HANDLE h = ::CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "a help file beside the test exists already";
    DWORD written = 0;
    ::WriteFile(h, "ITSF", 4, &written, nullptr);
    ::CloseHandle(h);
    ql::Win32System real;
    ql::ScopedPlatform scope(ql::Platform{&ql::Registry(), &ql::Services(), &real, &ql::Prompts()});
    Command(ID_HELP_INDEX);
    ::DeleteFileA(planted.c_str());
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Ich konnte leider die Hilfedatei nicht finden [Quietlynx.chm]"}));
}

// The real shell: a help file in the current directory is not the program's,
// so the command still says the file is missing.
TEST_F(MainDialogCommandsTest, AHelpFileInTheCurrentDirectoryIsNotOpened) {
    Start();
    char temp[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetTempPathA(MAX_PATH, temp));
    const std::string folder = std::string(temp) + "ql-help-cwd";
    ::CreateDirectoryA(folder.c_str(), nullptr);
    const std::string planted = folder + "\\Quietlynx.chm";
    ASSERT_FALSE(::GetFileAttributesA((OwnFolder() + "Quietlynx.chm").c_str()) != INVALID_FILE_ATTRIBUTES)
        << "the test needs no help file next to itself";
    HANDLE h = ::CreateFileA(planted.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    char saved[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, saved);
    ASSERT_TRUE(::SetCurrentDirectoryA(folder.c_str()));

    ql::Win32System real;
    ql::ScopedPlatform scope(ql::Platform{&ql::Registry(), &ql::Services(), &real, &ql::Prompts()});
    Command(ID_HELP_INDEX);
    ::SetCurrentDirectoryA(saved);
    ::DeleteFileA(planted.c_str());
    ::RemoveDirectoryA(folder.c_str());
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           "Ich konnte leider die Hilfedatei nicht finden [Quietlynx.chm]"}));
}

TEST_F(MainDialogCommandsTest, HomepageAndMailOpenExactlyTheirAddresses) {
    Start();
    m_system.shellResult = 2;  // not looked at
    Command(ID_HOMEPAGE);
    Command(ID_MAIL_AUTHOR);
    ASSERT_EQ(m_system.shellCalls.size(), 2u);
    EXPECT_EQ(m_system.shellCalls[0].file, "http://www.quietlynx.example/");
    EXPECT_EQ(m_system.shellCalls[1].file, "mailto:autor@quietlynx.example?Subject=Quietlynx3");
    for (const auto& call : m_system.shellCalls) {
        EXPECT_EQ(call.owner, 0u);
        EXPECT_EQ(call.verb, "open");
        EXPECT_FALSE(call.hasParameters);
        EXPECT_FALSE(call.hasDirectory);
        EXPECT_EQ(call.show, 1);
    }
    EXPECT_TRUE(m_prompts.shown.empty());
    EXPECT_TRUE(m_system.beeps.empty());
}

// Neither the about box nor a time server dialog closed without writing
// anything takes back a tick the user has not applied yet.
TEST_F(MainDialogCommandsTest, AboutAndTimeServerRunModallyAndClosingThemKeepsTheTicks) {
    Start();
    for (WORD command : {WORD(ID_APP_ABOUT), WORD(ID_TIME_SERVER)}) {
        SCOPED_TRACE(command);
        if (ImageOf(4) != kCheckOff) Click(4);  // the user's untick, which a refresh undoes
        ASSERT_EQ(ImageOf(4), kCheckOff);
        int whileOpen = -1;
        WhileModal modal(Dlg(), [&](HWND) { whileOpen = ImageOf(4); }, CloseBy::Cancel);
        Command(command);
        EXPECT_TRUE(modal.Seen());
        EXPECT_EQ(whileOpen, kCheckOff);
        EXPECT_TRUE(::IsWindow(Dlg()));
        EXPECT_EQ(ImageOf(4), kCheckOff);
    }
}

enum class ServerChoice { Cancel, ApplyNo, ApplyYes };

struct TimeServerCase {
    const char* name;
    bool timeTweaksInEffect;  // the time service disabled, internet time "NoSync"
    ServerChoice choice;
    int timeItemsAfter;       // tweaks 11 and 21 once the dialog has closed
    bool serversKey = true;   // false: the choice cannot be stored there
};

// After the time server dialog only what it wrote shows: choosing a server
// switched the time service (11) and internet time (21) back on, so both
// end unticked, neither in effect nor ticked for switching off again. Every
// other item keeps what the user made of it; without a write nothing changes.
TEST_F(MainDialogCommandsTest, TimeServerDialogChangesOnlyTheTimeItemsAndOnlyAfterAWrite) {
    const char kServers[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DateTime\\Servers";
    const char kTimeParameters[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
    const SavedKeys servers({{HKEY_LOCAL_MACHINE, kServers, false}});
    TimeService time(SERVICE_DISABLED);
    ASSERT_TRUE(time.Installed());
    const TimeServerCase cases[] = {
        {"Abbrechen, in effect", true, ServerChoice::Cancel, kTick},
        {"Abbrechen, not in effect", false, ServerChoice::Cancel, kMarked},
        {"Übernehmen and No", true, ServerChoice::ApplyNo, kTick},
        {"Übernehmen and Yes, in effect", true, ServerChoice::ApplyYes, kCheckOff},
        {"Übernehmen and Yes, not in effect", false, ServerChoice::ApplyYes, kCheckOff},
        {"Übernehmen and Yes, no Servers key", true, ServerChoice::ApplyYes, kCheckOff, false},
    };
    for (const TimeServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        CreateKeyPath(HKEY_LOCAL_MACHINE, kServers);
        SetString(HKEY_LOCAL_MACHINE, kServers, "", "1");
        SetString(HKEY_LOCAL_MACHINE, kServers, "1", "time.a.example");
        if (!c.serversKey) DeleteKeyTree(HKEY_LOCAL_MACHINE, kServers);
        ASSERT_TRUE(TimeService::SetStartType(c.timeTweaksInEffect ? SERVICE_DISABLED
                                                                   : SERVICE_DEMAND_START));
        CreateKeyPath(HKEY_LOCAL_MACHINE, kTimeParameters);
        PrepareSystem(SystemSetup());
        SetString(HKEY_LOCAL_MACHINE, kTimeParameters, "Type", c.timeTweaksInEffect ? "NoSync" : "NTP");
        StartPrepared();
        ASSERT_EQ(ImageOf(11), c.timeTweaksInEffect ? kTick : kMarked);
        ASSERT_EQ(ImageOf(21), c.timeTweaksInEffect ? kTick : kMarked);
        // Choices not applied yet: a refresh would take each of them back.
        Click(4);   // marked -> off
        Click(22);  // off -> on
        Click(15);  // "Deinstallieren" on
        ExpectImages({{4, kCheckOff}, {22, kCheckOn}, {15, kRadioOn}});
        std::vector<int> before;
        for (int id = 0; id < kTweakSlotCount; ++id) before.push_back(ImageOf(id));
        m_prompts.shown.clear();
        m_prompts.answers = {c.choice == ServerChoice::ApplyNo ? ql::kIdNo : ql::kIdYes};

        WhileModal modal(Dlg(), [&](HWND dlg) {
            if (c.choice == ServerChoice::Cancel) return;
            if (!c.serversKey) {
                // An empty list: the server is added first.
                ::SetDlgItemTextA(dlg, IDC_SERVER_ADDRESS, "ptbtime1.ptb.example");
                ::SendMessageA(::GetDlgItem(dlg, IDC_ADD_SERVER), BM_CLICK, 0, 0);
                ::SendDlgItemMessageA(dlg, IDC_SERVER_LIST, CB_SETCURSEL, 0, 0);
            }
            ::SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_SERVER_LIST, CBN_SELCHANGE),
                           reinterpret_cast<LPARAM>(::GetDlgItem(dlg, IDC_SERVER_LIST)));
            ::SendMessageA(::GetDlgItem(dlg, IDC_APPLY_SERVER), BM_CLICK, 0, 0);
        }, c.choice == ServerChoice::Cancel ? CloseBy::Cancel : CloseBy::Ok);
        Command(ID_TIME_SERVER);
        ASSERT_TRUE(modal.Seen());

        const bool wrote = c.choice == ServerChoice::ApplyYes;
        std::vector<std::string> said;
        if (c.choice != ServerChoice::Cancel) said.push_back(win::LoadResString(46));
        if (wrote && !c.serversKey) {
            said.push_back(win::LoadResString(51) + "\n\x84(Standard)\x93 in HKLM\\" + kServers +
                           "\n\x84" "1\x93 in HKLM\\" + kServers);
        }
        EXPECT_EQ(Texts(), said) << "the question, and the message of what was not written";
        EXPECT_EQ(TimeService::StartType(),
                  wrote ? SERVICE_AUTO_START
                        : c.timeTweaksInEffect ? SERVICE_DISABLED : SERVICE_DEMAND_START);
        EXPECT_EQ(ReadString(HKEY_LOCAL_MACHINE, kTimeParameters, "Type"),
                  wrote ? "NTP" : c.timeTweaksInEffect ? "NoSync" : "NTP");
        for (int id = 0; id < kTweakSlotCount; ++id) {
            const int want = (id == 11 || id == 21) ? c.timeItemsAfter : before[static_cast<size_t>(id)];
            EXPECT_EQ(ImageOf(id), want) << "tweak " << id;
        }
        m_dlg.reset();
    }
}

}  // namespace
}  // namespace qltest
