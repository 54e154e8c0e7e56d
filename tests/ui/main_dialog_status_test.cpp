// The status marks and the apply button: what a refresh puts on each item,
// in which order it asks the system, what applying does, and the status check.
#include <algorithm>

#include "base/names.h"
#include "engine/catalog.h"
#include "engine/catalog_layout.h"
#include "platform/win32/win32_platform.h"
#include "tests/ui/main_dialog_fixture.h"
#include "tests/ui/main_dialog_recorder.h"

namespace qltest {
namespace {

constexpr int kCheckOff = 0, kCheckOn = 1, kRadioOff = 2, kRadioOn = 3, kLocked = 4, kTick = 5,
              kMarked = 12;

const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kAlexa[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kMessengerClass[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}";

class MainDialogStatusTest : public MainDialogTest {
protected:
    void ExpectImages(const std::vector<std::pair<int, int>>& expected) {
        for (const auto& e : expected) {
            EXPECT_EQ(ImageOf(e.first), e.second) << "tweak " << e.first;
        }
    }
    void Click(int id) { LeftClick(Tree(), ItemPoint(Tree(), Probe().TweakItem(id))); }
    void PressApply() {
        ::SendMessageA(ApplyButton(), BM_CLICK, 0, 0);
        Pump();
    }
    // The status check, its notice closed as asked; returns what the marks
    // of the given items were while the notice was up.
    std::vector<int> CheckStatus(CloseBy how, const std::vector<int>& watch) {
        std::vector<int> seen;
        WhileModal modal(Dlg(), [&](HWND) {
            for (int id : watch) seen.push_back(ImageOf(id));
        }, how);
        Command(ID_CHECK_STATUS);
        EXPECT_TRUE(modal.Seen()) << "the status notice did not show";
        EXPECT_EQ(modal.Caption(), "Spezial");
        return seen;
    }
};

TEST_F(MainDialogStatusTest, NothingInEffectMarksEveryItemAsListed) {
    SystemSetup setup;
    setup.officeXp = true;
    Start(setup);
    ExpectImages({{1, kMarked},  {2, kMarked},  {3, kMarked},  {4, kMarked},   {5, kMarked},
                  {6, kMarked},  {7, kMarked},  {8, kMarked},  {9, kMarked},   {10, kMarked},
                  {11, kMarked}, {19, kMarked}, {21, kMarked}, {22, kCheckOff}, {23, kCheckOff},
                  {24, kCheckOff}, {26, kCheckOff}, {27, kCheckOff}, {0, kLocked}, {12, kLocked},
                  {13, kRadioOn}, {14, kRadioOff}, {15, kRadioOff}});
    // Every category the XP tree shows; the last one, the policies of
    // Windows 10 and 11, is not there on XP.
    for (int c = 0; c + 1 < kCategoryCount; ++c) EXPECT_EQ(Image(Probe().Category(c)), 9);
    EXPECT_EQ(nullptr, Probe().Category(kCategoryCount - 1));
}

// The marks above stand on the fixture's system being the engine tests'
// fresh XP: after every registry tweak with a tree item was applied, the
// preparation brings back each fact.
TEST_F(MainDialogStatusTest, PreparedSystemIsTheEnginesFreshXp) {
    SystemSetup setup;
    setup.officeXp = true;
    PrepareSystem(setup);
    CTweakEngine engine;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
        if (e->kind != ql::TweakKind::Service && FindTreeItem(e->id)) engine.ApplyTweak(e->id);
    }
    PrepareSystem(setup);
    ql::IRegistry& registry = *ql::Win32Platform().registry;
    const std::vector<Fact> facts = FreshXpAsWineHoldsIt();
    ASSERT_FALSE(facts.empty());
    for (const Fact& f : facts) EXPECT_EQ(CheckFact(registry, f), "");
}

// What a read of the refresh names, from the catalog: the tweaks whose query
// reads the key ("1/2/3": Media Player's preferences; "26.1", "26.2": the
// first and second place of a tweak that reads several), a service by its
// tweak, the probes by name.
std::string Token(const std::string& entry) {
    if (entry == "version") return "edition";
    if (entry.rfind("account ", 0) == 0) return "account";
    if (entry.rfind("service ", 0) == 0) {
        for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
            const ql::ServiceTweak* service = ql::FindServiceTweak(e->id);
            if (service && ql::SameName(service->name, entry.substr(8))) return std::to_string(e->id);
        }
    }
    if (entry.rfind("open ", 0) == 0) {
        const std::string key = entry.substr(5);
        if (ql::SameName(key, ql::catalog::kOfficeInstallKey)) return "office";
        std::string ids;
        for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
            std::vector<std::string> places;
            for (const ql::Step* st = ql::StepsBegin(); st != ql::StepsEnd(); ++st) {
                if (st->id != e->id || st->op != ql::Operation::Query || !st->key) continue;
                if (std::none_of(places.begin(), places.end(),
                                 [&](const std::string& p) { return ql::SameName(p, st->key); })) {
                    places.push_back(st->key);
                }
            }
            for (std::size_t i = 0; i < places.size(); ++i) {
                if (!ql::SameName(places[i], key)) continue;
                ids += (ids.empty() ? "" : "/") + std::to_string(e->id) +
                       (places.size() > 1 ? "." + std::to_string(i + 1) : "");
            }
        }
        if (!ids.empty()) return ids;
    }
    return "?" + entry;
}

// The tweak a token names first; -1 for a probe's.
TweakId TokenTweak(const std::string& token) {
    return !token.empty() && token[0] >= '0' && token[0] <= '9' ? std::stoi(token) : -1;
}

std::vector<std::string> Reads(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& e : log) {
        if (e.rfind("open ", 0) == 0 || e.rfind("service ", 0) == 0 || e.rfind("account ", 0) == 0 ||
            e == "version") {
            out.push_back(Token(e));
        }
    }
    return out;
}

TEST_F(MainDialogStatusTest, RefreshAsksInTheProgramsOrder) {
    struct Case {
        const char* name;
        bool officeXp;
        bool account;
        std::vector<std::string> reads;
    };
    // The program's own items; a tweak added to the tree since is asked
    // after them (RefreshPlan.DialogAsksInTheProgramsOrder), and its reads
    // are left out here.
    const std::vector<TweakId> programs = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 19, 21, 22, 23,
                                           24, 26, 27};
    const Case cases[] = {
        {"with Office XP and the support item", true, true,
         {"1/2/3", "1/2/3", "1/2/3", "4/5", "4/5", "0", "6", "19", "7", "21", "22", "23", "24", "26.1", "26.2",
          "office", "office", "27.1", "9", "10", "11", "12", "8", "14", "15", "account", "edition"}},
        {"neither", false, false,
         {"1/2/3", "1/2/3", "1/2/3", "4/5", "4/5", "0", "6", "19", "7", "21", "22", "23", "24", "26.1", "26.2",
          "office", "9", "10", "11", "12", "8", "14", "15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_system.accounts.clear();
        if (c.account) m_system.accounts.insert(kSupportAccountName);
        SystemSetup setup;
        setup.officeXp = c.officeXp;
        Start(setup);
        {
            Recorder recorder;
            Probe().RefreshStatus();
            std::vector<std::string> own;
            for (const std::string& token : Reads(recorder.log)) {
                const TweakId id = TokenTweak(token);
                if (id < 0 || std::find(programs.begin(), programs.end(), id) != programs.end()) {
                    own.push_back(token);
                } else {
                    EXPECT_NE(nullptr, FindTreeItem(id)) << token;
                }
            }
            EXPECT_EQ(own, c.reads);
            for (const std::string& e : recorder.log) {
                EXPECT_TRUE(e.rfind("set ", 0) != 0 && e.rfind("delete", 0) != 0 &&
                            e.rfind("create ", 0) != 0 && e.rfind("change", 0) != 0)
                    << "a refresh only reads: " << e;
            }
        }
        m_dlg.reset();
    }
}

TEST_F(MainDialogStatusTest, ApplyingTheRecommendedSelectionTicksExactlyWhatTookEffect) {
    SystemSetup setup;
    setup.mediaPlayerKey = false;  // ids 1-3 cannot be written
    Start(setup);
    const bool timeKey = KeyExists(HKEY_LOCAL_MACHINE, kW32TimeParams);
    EXPECT_TRUE(::IsWindowEnabled(ApplyButton()));
    PressApply();

    ExpectImages({{4, kTick}, {5, kTick}, {6, kTick}, {7, kTick}, {8, kTick}, {19, kTick},
                  {10, kTick},
                  // not written, or a service that is not installed: still marked
                  {1, kMarked}, {2, kMarked}, {3, kMarked}, {9, kMarked}, {11, kMarked},
                  {21, timeKey ? kTick : kMarked},
                  // not ticked, not applied
                  {22, kCheckOff}, {23, kCheckOff}, {24, kCheckOff}, {26, kCheckOff},
                  {0, kLocked}, {12, kLocked}, {13, kRadioOn}, {14, kRadioOff}, {15, kRadioOff}});
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport"), 0);
    EXPECT_EQ(ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI"), 0);
    EXPECT_EQ(ServiceStartType("wuauserv"), 4);
    EXPECT_EQ(ServiceStartType("Schedule"), SERVICE_DEMAND_START);
    // Not ticked: the balloon tips stay as a fresh XP has them, unset.
    EXPECT_FALSE(ValueExists(HKEY_LOCAL_MACHINE,
                             "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
                             "EnableBalloonTips"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, kAlexa));
    EXPECT_TRUE(ValueExists(HKEY_CURRENT_USER, kRun, "MSMSGS"));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, "Software\\Microsoft\\MediaPlayer\\Preferences"));
    EXPECT_TRUE(m_system.starts.empty()) << "Keine Aktion starts nothing";
    EXPECT_TRUE(m_system.sleeps.empty());
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));

    // The green ticks ignore clicks; the marked ones can still be unticked.
    Click(4);
    EXPECT_EQ(ImageOf(4), kTick);
    Click(1);
    EXPECT_EQ(ImageOf(1), kCheckOff);
}

TEST_F(MainDialogStatusTest, RefreshAfterTheNoticeUndoesTheUsersTicks) {
    for (CloseBy how : {CloseBy::Ok, CloseBy::Cancel, CloseBy::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(how));
        Start();
        Click(4);   // marked -> off
        Click(1);   // marked -> off
        Click(22);  // off -> on
        Click(22);
        Click(22);
        Click(23);  // off -> on
        ExpectImages({{4, kCheckOff}, {1, kCheckOff}, {22, kCheckOn}, {23, kCheckOn}});
        ::EnableWindow(ApplyButton(), FALSE);

        const std::vector<int> during = CheckStatus(how, {4, 1, 22, 23});
        EXPECT_EQ(during, (std::vector<int>{kCheckOff, kCheckOff, kCheckOn, kCheckOn}))
            << "no mark changes while the notice is up";
        ExpectImages({{4, kMarked}, {1, kMarked}, {22, kCheckOff}, {23, kCheckOff}});
        EXPECT_FALSE(::IsWindowEnabled(ApplyButton())) << "the status check leaves the button alone";
        m_dlg.reset();
    }
}

TEST_F(MainDialogStatusTest, ApplyButtonFollowsApplyAndMouseToggles) {
    Start();
    const SavedSystem started;
    // Untick everything that is ticked for applying; "Keine Aktion" stays on.
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19, 21}) Click(id);
    EXPECT_TRUE(::IsWindowEnabled(ApplyButton()));
    PressApply();
    EXPECT_TRUE(started.RegistryUnchanged()) << "nothing was ticked, nothing applied";
    EXPECT_EQ(ServiceStartType("wuauserv"), SERVICE_DEMAND_START);
    EXPECT_TRUE(m_system.starts.empty());
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    // The refresh ticked the preset items again.
    EXPECT_EQ(ImageOf(4), kMarked);

    // The space bar toggles but leaves the button off.
    ::SendMessageA(Tree(), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Probe().TweakItem(4)));
    PressSpace(Tree());
    EXPECT_EQ(ImageOf(4), kCheckOff);
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    // So does a click on a radio button.
    Click(15);
    EXPECT_EQ(ImageOf(15), kRadioOn);
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    Click(13);
    EXPECT_EQ(ImageOf(13), kRadioOn);
    // A mouse toggle of a check box switches it on.
    Click(22);
    EXPECT_TRUE(::IsWindowEnabled(ApplyButton()));
    PressApply();
    EXPECT_FALSE(::IsWindowEnabled(ApplyButton()));
    EXPECT_EQ(ImageOf(22), kTick);
}

// Applied from the keyboard, the button goes off under the focus: the focus
// moves on to the tree first, so that the keys still reach the dialog.
TEST_F(MainDialogStatusTest, ApplyingFromTheKeyboardMovesTheFocusOnToTheTree) {
    const struct {
        const char* name;
        bool fromTree;
        MSG key;
    } presses[] = {
        {"Enter on the button", false, {nullptr, WM_KEYDOWN, VK_RETURN, 0x001C0001, 0, {0, 0}}},
        {"Alt+E in the tree", true, {nullptr, WM_SYSCHAR, 'e', 0x20120001, 0, {0, 0}}},
    };
    for (const auto& press : presses) {
        SCOPED_TRACE(press.name);
        Start();
        // Nothing ticked for applying, so that nothing is applied.
        for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 19, 21}) Click(id);
        ASSERT_TRUE(::IsWindowEnabled(ApplyButton()));
        MSG key = press.key;
        key.hwnd = press.fromTree ? Tree() : ApplyButton();
        // As Tab moves it, so that a focused button is the default one.
        ::SendMessageA(Dlg(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(key.hwnd), TRUE);
        Pump();
        ASSERT_EQ(::GetFocus(), key.hwnd);
        EXPECT_TRUE(::IsDialogMessageA(Dlg(), &key));
        Pump();
        ASSERT_TRUE(::IsWindow(Dlg()));
        EXPECT_FALSE(::IsWindowEnabled(ApplyButton())) << "it applied";
        EXPECT_EQ(::GetFocus(), Tree());
        MSG tab = {Tree(), WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {0, 0}};
        EXPECT_TRUE(::IsDialogMessageA(Dlg(), &tab));
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(Dlg(), IDCANCEL));
        m_dlg.reset();
    }
}

struct MessengerCase {
    const char* name;
    bool startEntry;
    bool installed;
    int noAction, noStart, remove;
};

TEST_F(MainDialogStatusTest, MessengerChoicesAlreadyInEffectShowTheTick) {
    const MessengerCase cases[] = {
        {"start entry gone", false, true, kRadioOn, kTick, kRadioOff},
        {"uninstalled", true, false, kRadioOn, kRadioOff, kTick},
        {"both", false, false, kRadioOn, kTick, kTick},
        {"neither", true, true, kRadioOn, kRadioOff, kRadioOff},
    };
    for (const MessengerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SystemSetup setup;
        setup.messengerStartEntry = c.startEntry;
        setup.messengerInstalled = c.installed;
        Start(setup);
        ExpectImages({{13, c.noAction}, {14, c.noStart}, {15, c.remove}});
        if (c.noStart == kTick && c.remove != kTick) {
            // "Deinstallieren" can still be chosen; the tick does not move.
            Click(15);
            ExpectImages({{13, kRadioOff}, {14, kTick}, {15, kRadioOn}});
        }
        m_dlg.reset();
    }
}

// A green tick whose tweak is undone from outside goes at the next refresh:
// locked expert items show their lock again, unlocked ones the mark for
// applying, and "Deinstallieren" is a choice again once Messenger is back.
TEST_F(MainDialogStatusTest, TicksGoOnceTheirTweakIsNoLongerInEffect) {
    struct Case {
        const char* name;
        bool unlock;
        int expert;
    };
    for (const Case& c : {Case{"locked", false, kLocked}, Case{"unlocked", true, kMarked}}) {
        SCOPED_TRACE(c.name);
        SystemSetup setup;
        setup.alexaEntry = false;
        setup.scheduleStartType = 4;
        setup.messengerInstalled = false;
        Start(setup);
        if (c.unlock) Command(ID_UNLOCK_EXPERT);
        ExpectImages({{0, kTick}, {12, kTick}, {13, kRadioOn}, {15, kTick}});
        PrepareSystem(SystemSetup());  // Alexa, the task scheduler and Messenger are back
        Probe().RefreshStatus();
        ExpectImages({{0, c.expert}, {12, c.expert}, {13, kRadioOn}, {14, kRadioOff},
                      {15, kRadioOff}});
        Click(15);
        ExpectImages({{13, kRadioOff}, {15, kRadioOn}});
        m_dlg.reset();
    }
}

TEST_F(MainDialogStatusTest, UninstallingMessengerWaitsAndThenTicksTheChoice) {
    SystemSetup setup;
    setup.messengerStartEntry = false;
    Start(setup);
    Click(15);
    ASSERT_EQ(ImageOf(15), kRadioOn);
    // The removal program, played by the test: it takes the registration away.
    m_system.onStart = [](const ql::MemorySystem::Start& s) {
        if (s.file == "C:\\WINDOWS\\system32\\RunDll32.exe") DeleteKeyTree(HKEY_CLASSES_ROOT, kMessengerClass);
    };
    PressApply();
    ASSERT_EQ(m_system.starts.size(), 1u);
    EXPECT_EQ(m_system.starts[0].file, "C:\\WINDOWS\\system32\\RunDll32.exe");
    EXPECT_EQ(m_system.sleeps, (std::vector<std::uint32_t>{10000}));
    ExpectImages({{13, kRadioOn}, {14, kTick}, {15, kTick}});
}

TEST_F(MainDialogStatusTest, UninstallThatDidNotTakeEffectStaysChosen) {
    Start();
    Click(15);
    PressApply();  // the removal program never runs here
    EXPECT_EQ(m_system.sleeps, (std::vector<std::uint32_t>{10000}));
    ExpectImages({{13, kRadioOff}, {14, kRadioOff}, {15, kRadioOn}});
}

TEST_F(MainDialogStatusTest, SupportItemGoesOnceTheAccountIsGone) {
    m_system.accounts = {kSupportAccountName};
    Start();
    const HTREEITEM various = Probe().Category(2);
    ASSERT_NE(Probe().TweakItem(16), nullptr);
    EXPECT_EQ(ImageOf(16), kCheckOff);
    Click(16);
    EXPECT_EQ(ImageOf(16), kCheckOn);
    PressApply();
    ASSERT_EQ(m_system.starts.size(), 1u);
    EXPECT_EQ(m_system.starts[0].file, "C:\\WINDOWS\\system32\\net.exe");
    EXPECT_EQ(m_system.starts[0].parameters, " user SUPPORT_388945a0 /delete");
    // The deletion runs on its own; until the account is gone the item stays,
    // with the user's tick.
    ASSERT_NE(Probe().TweakItem(16), nullptr);
    EXPECT_EQ(ImageOf(16), kCheckOn);
    const size_t before = Children(Tree(), various).size();

    m_system.accounts.clear();
    CheckStatus(CloseBy::Ok, {});
    EXPECT_EQ(Probe().TweakItem(16), nullptr);
    EXPECT_EQ(Children(Tree(), various).size(), before - 1);
    for (const TreeRow& row : ReadTree(Tree())) EXPECT_NE(row.text, "MS Supportbenutzer entfernen");
    CheckStatus(CloseBy::Ok, {});
    EXPECT_EQ(Children(Tree(), various).size(), before - 1);
}

TEST_F(MainDialogStatusTest, SupportItemGoesWhenTheEditionTurnsOutHome) {
    m_system.accounts = {kSupportAccountName};
    Start();
    ASSERT_NE(Probe().TweakItem(16), nullptr);
    m_system.suiteMask = kSuiteHome;
    Probe().RefreshStatus();
    EXPECT_EQ(Probe().TweakItem(16), nullptr);
    EXPECT_EQ(Children(Tree(), Probe().Category(2)).size(), 7u);
}

}  // namespace
}  // namespace qltest
