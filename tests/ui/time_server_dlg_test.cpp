// The time server dialog against Wine's real registry and service manager:
// what it lists from HKLM, what "Übernehmen" writes there and in which order,
// how it switches the time service (installed for the tests, since Wine has
// none), and what it leaves alone. Message boxes are answered through the
// prompt seam. Every key the tests touch is saved first and put back
// afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "platform/memory/memory_system.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "res/resource.h"
#include "tests/ui/dialog_driver.h"
#include "tests/ui/hklm_keys.h"
#include "tests/support/service_spy.h"
#include "tests/ui/recording_registry.h"
#include "tests/ui/time_service.h"
#include "ui/time_server_dlg.h"

namespace {

using qltest::RegValue;
using qltest::SavedHklmKeys;

const std::string kServers = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DateTime\\Servers";
const std::string kParameters = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const std::string kService = "SYSTEM\\CurrentControlSet\\Services\\W32Time";

const char kQuestion[] =
    "Das Festlegen des Timeservers bedeutet, das der Windows\n"
    "Zeitgeber-Service und die Internet Zeit Synchronisation\n"
    "reaktiviert werden, m\xF6" "chtest Du das?";

// Checks at the very end that the prefix holds what it held at the start.
class PrefixUnchanged : public ::testing::Environment {
public:
    void SetUp() override { Read(&m_before); }
    void TearDown() override {
        std::vector<State> after;
        Read(&after);
        ASSERT_EQ(after.size(), m_before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].exists, m_before[i].exists) << after[i].path;
            EXPECT_TRUE(after[i].values == m_before[i].values) << after[i].path;
        }
    }

private:
    struct State {
        std::string path;
        bool exists;
        std::vector<RegValue> values;
    };
    static void Read(std::vector<State>* out) {
        out->clear();
        for (const std::string& p :
             {kServers, std::string("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\DateTime"),
              kParameters, kService}) {
            State s{p, false, {}};
            s.exists = qltest::ReadAllValues(p, &s.values);
            out->push_back(std::move(s));
        }
    }
    std::vector<State> m_before;
};

const auto* const kPrefixCheck = ::testing::AddGlobalTestEnvironment(new PrefixUnchanged);

void SetRaw(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &h), ERROR_SUCCESS)
        << path;
    EXPECT_EQ(RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(h);
}

void SetSz(const std::string& path, const char* name, const std::string& text) {
    SetRaw(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

std::vector<RegValue> ValuesOf(const std::string& path) {
    std::vector<RegValue> v;
    qltest::ReadAllValues(path, &v);
    return v;
}

// A REG_SZ value written the dialog's way: 128 bytes, the text, its NUL, zeros.
::testing::AssertionResult IsSz128(const std::string& path, const char* name,
                                   const std::string& text) {
    RegValue v;
    if (!qltest::ReadValue(path, name, &v))
        return ::testing::AssertionFailure() << path << " \"" << name << "\" missing";
    if (v.type != REG_SZ) return ::testing::AssertionFailure() << "type " << v.type;
    if (v.data.size() != 128) return ::testing::AssertionFailure() << "size " << v.data.size();
    std::vector<BYTE> want(128, 0);
    std::memcpy(want.data(), text.data(), text.size());
    if (v.data != want)
        return ::testing::AssertionFailure()
               << "\"" << name << "\" holds \"" << reinterpret_cast<const char*>(v.data.data())
               << "\", want \"" << text << "\" with zeros to 128";
    return ::testing::AssertionSuccess();
}

// The default value names the server by its number, and the value of that
// name holds the server, both written the dialog's way.
::testing::AssertionResult IsCurrent(const std::string& number, const std::string& server) {
    const auto named = IsSz128(kServers, "", number);
    if (!named) return named;
    return IsSz128(kServers, number.c_str(), server);
}

// The service manager and the registry agree on the time service's start.
::testing::AssertionResult StartTypeIs(int startType) {
    const int manager = qltest::TimeService::StartType();
    if (manager != startType) return ::testing::AssertionFailure() << "the manager says " << manager;
    RegValue v;
    if (!qltest::ReadValue(kService, "Start", &v)) return ::testing::AssertionFailure() << "no Start";
    const std::vector<BYTE> want = {static_cast<BYTE>(startType), 0, 0, 0};
    if (v.type != REG_DWORD || v.data != want)
        return ::testing::AssertionFailure() << "Start type " << v.type << " size " << v.data.size();
    return ::testing::AssertionSuccess();
}
::testing::AssertionResult StartIsAutomatic() { return StartTypeIs(SERVICE_AUTO_START); }

// What "Übernehmen" asks of the service manager.
const std::vector<std::string> kServiceCalls = {
    "manager", "open W32Time", "query W32Time 1024", "change W32Time 2", "close W32Time",
    "close manager",
};

// Refuses to set the values named in `refused`, as a key that grants its
// reader no write would; every call is still written down.
class RefusingRegistry : public qltest::RecordingRegistry {
public:
    using qltest::RecordingRegistry::RecordingRegistry;
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override {
        if (refused.count(name)) {
            calls.push_back(std::string("refused ") + name);
            return ERROR_ACCESS_DENIED;
        }
        return qltest::RecordingRegistry::SetValue(key, name, type, data, size);
    }
    std::set<std::string> refused;
};

class TimeServerDlgTest : public ::testing::Test {
protected:
    TimeServerDlgTest() : m_keys({kServers, kParameters, kService}) {
        // A known start: both keys exist and hold no values, the time
        // service is installed and disabled.
        m_keys.Ensure(kServers);
        m_keys.Ensure(kParameters);
        SavedHklmKeys::ClearValues(kServers);
        SavedHklmKeys::ClearValues(kParameters);
        m_timeService = std::make_unique<qltest::TimeService>(SERVICE_DISABLED);
    }
    void SetUp() override {
        ASSERT_TRUE(m_timeService->Installed());
        ASSERT_TRUE(StartTypeIs(SERVICE_DISABLED));
    }

    // Default "1", then "1" and "2": the common layout.
    void TwoServers() {
        SetSz(kServers, "", "1");
        SetSz(kServers, "1", "time.a.example");
        SetSz(kServers, "2", "time.b.example");
    }

    void Open() {
        ASSERT_TRUE(m_dlg.Create());
        m_h = m_dlg.m_hWnd;
    }
    HWND Item(int id) const { return GetDlgItem(m_h, id); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> out;
        const int n = static_cast<int>(SendMessageA(Item(IDC_SERVER_LIST), CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char buf[512] = {};
            const LRESULT len = SendMessageA(Item(IDC_SERVER_LIST), CB_GETLBTEXTLEN, i, 0);
            if (len < 0 || len >= static_cast<LRESULT>(sizeof buf)) {
                out.push_back("<too long>");
                continue;
            }
            SendMessageA(Item(IDC_SERVER_LIST), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
            out.push_back(buf);
        }
        return out;
    }
    int Selected() const {
        return static_cast<int>(SendMessageA(Item(IDC_SERVER_LIST), CB_GETCURSEL, 0, 0));
    }
    bool Enabled(int id) const { return IsWindowEnabled(Item(id)) != FALSE; }
    void Add(const char* text) {
        qltest::TypeText(m_h, IDC_SERVER_ADDRESS, text);
        ASSERT_TRUE(qltest::Click(m_h, IDC_ADD_SERVER));
    }
    void Apply(int answer) {
        m_prompts.answers.push_back(answer);
        ASSERT_TRUE(qltest::Click(m_h, IDC_APPLY_SERVER));
    }

    SavedHklmKeys m_keys;
    std::unique_ptr<qltest::TimeService> m_timeService;
    RefusingRegistry m_registry{*ql::Win32Platform().registry};
    qltest::ServiceSpy m_services{*ql::Win32Platform().services};
    ql::MemoryPrompts m_prompts;
    ql::ScopedPlatform m_platform{
        ql::Platform{&m_registry, &m_services, ql::Win32Platform().system, &m_prompts}};
    win::CModelessDialog<CTimeServerDlg> m_dlg;
    HWND m_h = nullptr;
};

TEST_F(TimeServerDlgTest, StartsWithBothButtonsDisabled) {
    TwoServers();
    Open();
    EXPECT_FALSE(Enabled(IDC_APPLY_SERVER));
    EXPECT_FALSE(Enabled(IDC_ADD_SERVER));
    EXPECT_TRUE(Enabled(IDOK));
    EXPECT_TRUE(Enabled(IDCANCEL));
    EXPECT_EQ(qltest::WindowText(m_h), "TimeServer festlegen");
}

TEST_F(TimeServerDlgTest, ListsTheNumberedServersAndSelectsTheCurrentOne) {
    TwoServers();
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example"}));
    EXPECT_EQ(Selected(), 0);
    // Read with KEY_READ, the number by its name, 128/128 before every
    // enumeration, closed again.
    const std::vector<std::string> want = {
        "open HKLM\\" + kServers + " 20019 -> 0",
        "query ",
        "enum 0 128 128 -> 0",
        "enum 1 128 128 -> 0",
        "enum 2 128 128 -> 0",
        "enum 3 128 128 -> 259",
        "close",
    };
    EXPECT_EQ(m_registry.calls, want);
    EXPECT_EQ(m_registry.openKeys, 0);
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(TimeServerDlgTest, ApplyingTheSecondServerWritesEveryValueInOrder) {
    TwoServers();
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    EXPECT_TRUE(Enabled(IDC_APPLY_SERVER));
    EXPECT_FALSE(Enabled(IDC_ADD_SERVER));
    m_registry.calls.clear();
    m_services.Clear();
    Apply(ql::kIdYes);

    ASSERT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_EQ(m_prompts.shown[0].text, kQuestion);
    EXPECT_EQ(m_prompts.shown[0].type, ql::kMbYesNo);  // no icon
    EXPECT_EQ(m_prompts.shown[0].caption, ql::AppTitle());

    const std::vector<std::string> want = {
        "open HKLM\\" + kParameters + " 20006 -> 0",
        "set NtpServer 1 128",
        "set Type 1 128",
        "close",
        "open HKLM\\" + kServers + " 20006 -> 0",
        "set  1 128",
        "set 2 1 128",
        "close",
    };
    EXPECT_EQ(m_registry.calls, want);
    EXPECT_EQ(m_registry.openKeys, 0);
    // The service manager sets the start type (and writes it to the
    // registry), so that both say automatic at once.
    EXPECT_EQ(m_services.calls, kServiceCalls);
    EXPECT_EQ(m_services.OpenHandles(), 0);

    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "time.b.example,0x1"));
    EXPECT_TRUE(IsSz128(kParameters, "Type", "NTP"));
    EXPECT_TRUE(IsCurrent("2", "time.b.example"));
    EXPECT_TRUE(StartIsAutomatic());
    // The first server's value is not touched (written by the test with its own length).
    RegValue first;
    ASSERT_TRUE(qltest::ReadValue(kServers, "1", &first));
    EXPECT_EQ(first.data.size(), sizeof "time.a.example");

    // The dialog stays open, buttons as they were, no further message.
    EXPECT_TRUE(IsWindow(m_h));
    EXPECT_TRUE(Enabled(IDC_APPLY_SERVER));
    EXPECT_FALSE(Enabled(IDC_ADD_SERVER));
    EXPECT_EQ(m_prompts.shown.size(), 1u);
}

TEST_F(TimeServerDlgTest, EveryPressAsksAgainAndWritesAgain) {
    TwoServers();
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Apply(ql::kIdYes);
    SavedHklmKeys::ClearValues(kParameters);
    Apply(ql::kIdYes);
    EXPECT_EQ(m_prompts.shown.size(), 2u);
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "time.b.example,0x1"));
}

// The default value holds the number of the current server, wherever it
// stands among the values.
struct NumberCase {
    const char* data;
    int selected;
};

TEST_F(TimeServerDlgTest, ReadsTheDefaultValueAsTheNumber) {
    const NumberCase cases[] = {
        {"1", 0}, {"2", 1}, {" 2", 1}, {"+2", 1}, {"2x", 1}, {"0", -1}, {"3", -1},
        {"-1", -1}, {"time.a.example", -1}, {"", -1}, {"99999999999", -1}, {"-2147483648", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        SavedHklmKeys::ClearValues(kServers);
        SetSz(kServers, "1", "time.a.example");
        SetSz(kServers, "2", "time.b.example");
        SetSz(kServers, "", c.data);
        win::CModelessDialog<CTimeServerDlg> dlg;
        ASSERT_TRUE(dlg.Create());
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg.m_hWnd, IDC_SERVER_LIST), CB_GETCOUNT, 0, 0), 2);
        EXPECT_EQ(SendMessageA(GetDlgItem(dlg.m_hWnd, IDC_SERVER_LIST), CB_GETCURSEL, 0, 0),
                  c.selected);
    }
}

// Without a default value every server is listed and none is selected; the
// chosen one is written under its own number and the others stay.
TEST_F(TimeServerDlgTest, KeyWithoutDefaultValueListsEveryServerAndWritesUnderItsOwnNumber) {
    SetSz(kServers, "1", "time.a.example");
    SetSz(kServers, "2", "time.b.example");
    SetSz(kServers, "3", "time.c.example");
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example",
                                                   "time.c.example"}));
    EXPECT_EQ(Selected(), CB_ERR);
    EXPECT_FALSE(Enabled(IDC_APPLY_SERVER));

    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 2);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("3", "time.c.example"));
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "time.c.example,0x1"));
    for (const char* name : {"1", "2"}) {
        RegValue kept;
        ASSERT_TRUE(qltest::ReadValue(kServers, name, &kept)) << name;
        EXPECT_EQ(kept.data.size(), sizeof "time.a.example") << name << " untouched";
    }
}

// The list follows the numbers in the value names, not the order the
// registry keeps the values in.
TEST_F(TimeServerDlgTest, ListsTheServersByTheirNumbers) {
    SetSz(kServers, "10", "time.j.example");
    SetSz(kServers, "2", "time.b.example");
    SetSz(kServers, "", "10");
    SetSz(kServers, "1", "time.a.example");
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example",
                                                   "time.j.example"}));
    EXPECT_EQ(Selected(), 2);
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("2", "time.b.example"));
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 3);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("11", "ptbtime1.ptb.example"));
    RegValue ten;
    ASSERT_TRUE(qltest::ReadValue(kServers, "10", &ten));
    EXPECT_EQ(ten.data.size(), sizeof "time.j.example");
}

// Values whose names are not server numbers are not servers: they are not
// listed, and nothing the dialog writes lands on them.
TEST_F(TimeServerDlgTest, ValuesNotNamedByANumberAreLeftAlone) {
    const std::string notNumbers[] = {"0", "01", "+1", "1a", " 1", "x", "1000000000",
                                      std::string(127, '2')};
    for (const std::string& name : notNumbers) SetSz(kServers, name.c_str(), "fremd." + name);
    SetSz(kServers, "", "1");
    SetSz(kServers, "1", "time.a.example");
    const auto before = ValuesOf(kServers);
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example"}));
    EXPECT_EQ(Selected(), 0);
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("2", "ptbtime1.ptb.example"));
    for (const RegValue& v : before) {
        if (v.name.empty()) continue;
        RegValue now;
        ASSERT_TRUE(qltest::ReadValue(kServers, v.name.c_str(), &now)) << v.name;
        EXPECT_TRUE(now == v) << "\"" << v.name << "\" changed";
    }
}

// A key with no server at all: the first one added gets number 1.
TEST_F(TimeServerDlgTest, FirstServerOfAnEmptyKeyIsNumberOne) {
    SetSz(kServers, "", "7");
    Open();
    EXPECT_TRUE(Entries().empty());
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 0);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("1", "ptbtime1.ptb.example"));
}

TEST_F(TimeServerDlgTest, AddingAppendsAndTouchesNothingElse) {
    TwoServers();
    Open();
    const auto before = ValuesOf(kServers);
    qltest::TypeText(m_h, IDC_SERVER_ADDRESS, "ptbtime1.ptb.example");
    EXPECT_TRUE(Enabled(IDC_ADD_SERVER));
    EXPECT_FALSE(Enabled(IDC_APPLY_SERVER));
    ASSERT_TRUE(qltest::Click(m_h, IDC_ADD_SERVER));
    ASSERT_TRUE(qltest::Click(m_h, IDC_ADD_SERVER));  // a duplicate is appended too
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example",
                                                   "ptbtime1.ptb.example",
                                                   "ptbtime1.ptb.example"}));
    EXPECT_EQ(Selected(), 0);
    EXPECT_EQ(qltest::ItemText(m_h, IDC_SERVER_ADDRESS), "ptbtime1.ptb.example");
    EXPECT_TRUE(ValuesOf(kServers) == before);
    EXPECT_TRUE(ValuesOf(kParameters).empty());
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(TimeServerDlgTest, ApplyAfterAddingWritesTheStillSelectedServer) {
    TwoServers();
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Add("ptbtime1.ptb.example");
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "time.b.example,0x1"));
    EXPECT_TRUE(IsCurrent("2", "time.b.example"));
    RegValue none;
    EXPECT_FALSE(qltest::ReadValue(kServers, "3", &none));
}

TEST_F(TimeServerDlgTest, AnAddedServerIsStoredUnderTheNextNumber) {
    TwoServers();
    Open();
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 2);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("3", "ptbtime1.ptb.example"));
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "ptbtime1.ptb.example,0x1"));
}

// A server whose data does not fit is not listed, but its number is taken:
// the next added server goes above it, not over it.
TEST_F(TimeServerDlgTest, AnAddedServerKeepsClearOfAServerNotListed) {
    TwoServers();
    const std::string tooLong(200, 'l');
    SetSz(kServers, "3", tooLong);
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example"}));
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 2);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsCurrent("4", "ptbtime1.ptb.example"));
    RegValue third;
    ASSERT_TRUE(qltest::ReadValue(kServers, "3", &third));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(third.data.data())), tooLong);
}

TEST_F(TimeServerDlgTest, AnEmptyEntryIsAppliedAsJustTheFlag) {
    TwoServers();
    Open();
    qltest::TypeText(m_h, IDC_SERVER_ADDRESS, "x");
    qltest::TypeText(m_h, IDC_SERVER_ADDRESS, "");
    ASSERT_TRUE(qltest::Click(m_h, IDC_ADD_SERVER));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.b.example", ""}));
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 2);
    Apply(ql::kIdYes);
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", ",0x1"));
    EXPECT_TRUE(IsCurrent("3", ""));
}

TEST_F(TimeServerDlgTest, AnsweringNoWritesNothing) {
    TwoServers();
    Open();
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 2);
    const auto servers = ValuesOf(kServers);
    const auto service = ValuesOf(kService);
    m_registry.calls.clear();
    m_services.Clear();
    Apply(ql::kIdNo);
    EXPECT_EQ(m_prompts.shown.size(), 1u);
    EXPECT_TRUE(m_registry.calls.empty());
    EXPECT_TRUE(ValuesOf(kServers) == servers);
    EXPECT_TRUE(ValuesOf(kParameters).empty());
    EXPECT_TRUE(ValuesOf(kService) == service);
    EXPECT_TRUE(m_services.calls.empty());
    EXPECT_TRUE(StartTypeIs(SERVICE_DISABLED));
}

TEST_F(TimeServerDlgTest, CancelAfterApplyUndoesNothing) {
    TwoServers();
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Apply(ql::kIdYes);
    ASSERT_TRUE(qltest::Click(m_h, IDCANCEL));
    EXPECT_FALSE(IsWindow(m_h));
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "time.b.example,0x1"));
    EXPECT_TRUE(IsSz128(kServers, "", "2"));
    EXPECT_TRUE(StartIsAutomatic());
}

TEST_F(TimeServerDlgTest, OkSavesNothing) {
    TwoServers();
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Add("ptbtime1.ptb.example");
    m_registry.calls.clear();
    ASSERT_TRUE(qltest::Click(m_h, IDOK));
    EXPECT_FALSE(IsWindow(m_h));
    EXPECT_TRUE(m_registry.calls.empty());
    EXPECT_TRUE(m_prompts.shown.empty());
}

TEST_F(TimeServerDlgTest, MissingServersKeyGivesAnEmptyListAndTheOtherWritesStillHappen) {
    SavedHklmKeys::Delete(kServers);
    ASSERT_FALSE(qltest::KeyExists(kServers));
    Open();
    EXPECT_TRUE(Entries().empty());
    EXPECT_EQ(Selected(), CB_ERR);
    Add("ptbtime1.ptb.example");
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 0);
    Apply(ql::kIdYes);
    EXPECT_FALSE(qltest::KeyExists(kServers));  // opened only, never created
    EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "ptbtime1.ptb.example,0x1"));
    EXPECT_TRUE(IsSz128(kParameters, "Type", "NTP"));
    EXPECT_TRUE(StartIsAutomatic());
    EXPECT_EQ(m_registry.openKeys, 0);
}

// Whatever "Übernehmen" could not write is named in one message after the
// writes, in the order they were tried; the others are written all the same.
struct UnwrittenCase {
    const char* name;
    bool serversKey;
    bool parametersKey;
    std::set<std::string> refused;
    bool serviceInstalled;
    std::vector<std::string> lines;  // of the message, none when all was written
    bool wroteSomething;
};

TEST_F(TimeServerDlgTest, AFailedWriteIsNamedInOneMessage) {
    const std::string servers = "\n\x84(Standard)\x93 in HKLM\\" + kServers;
    const std::string parameters = " in HKLM\\" + kParameters;
    const std::string service = "\nder automatische Start des Dienstes W32Time";
    const UnwrittenCase cases[] = {
        {"everything written", true, true, {}, true, {}, true},
        {"no Servers key", false, true, {}, true,
         {servers, "\n\x84" "1\x93 in HKLM\\" + kServers}, true},
        {"no Parameters key", true, false, {}, true,
         {"\n\x84NtpServer\x93" + parameters, "\n\x84Type\x93" + parameters}, true},
        {"one value refused", true, true, {"Type"}, true, {"\n\x84Type\x93" + parameters}, true},
        {"the default value refused", true, true, {""}, true, {servers}, true},
        {"no time service", true, true, {}, false, {service}, true},
        {"nothing written", false, false, {}, false,
         {"\n\x84NtpServer\x93" + parameters, "\n\x84Type\x93" + parameters, servers,
          "\n\x84" "1\x93 in HKLM\\" + kServers, service},
         false},
    };
    for (const UnwrittenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The service first: removing it takes its keys along.
        if (c.serviceInstalled) {
            ASSERT_TRUE(qltest::TimeService::SetStartType(SERVICE_DISABLED));
        } else {
            m_timeService.reset();
            ASSERT_EQ(qltest::TimeService::StartType(), -1) << "the service is gone";
        }
        m_keys.Ensure(kServers);
        m_keys.Ensure(kParameters);
        SavedHklmKeys::ClearValues(kServers);
        SavedHklmKeys::ClearValues(kParameters);
        if (c.serversKey) {
            TwoServers();
        } else {
            SavedHklmKeys::Delete(kServers);
        }
        if (!c.parametersKey) SavedHklmKeys::Delete(kParameters);
        m_registry.refused = c.refused;
        m_prompts.shown.clear();

        win::CModelessDialog<CTimeServerDlg> dlg;
        ASSERT_TRUE(dlg.Create());
        HWND h = dlg.m_hWnd;
        qltest::TypeText(h, IDC_SERVER_ADDRESS, "ptbtime1.ptb.example");
        ASSERT_TRUE(qltest::Click(h, IDC_ADD_SERVER));
        const int added = c.serversKey ? 2 : 0;
        qltest::SelectEntry(h, IDC_SERVER_LIST, added);
        EXPECT_FALSE(dlg.WroteSomething()) << "nothing before the question";
        m_prompts.answers.assign({ql::kIdYes});
        ASSERT_TRUE(qltest::Click(h, IDC_APPLY_SERVER));

        std::vector<std::string> texts;
        for (const auto& shown : m_prompts.shown) texts.push_back(shown.text);
        std::string message;
        if (!c.lines.empty()) {
            message = "Ich konnte leider nicht alles schreiben, der Timeserver ist deshalb nicht "
                      "vollst\xE4ndig festgelegt. Nicht geschrieben wurde:";
            for (const std::string& line : c.lines) message += line;
        }
        const std::vector<std::string> want =
            message.empty() ? std::vector<std::string>{kQuestion}
                            : std::vector<std::string>{kQuestion, message};
        EXPECT_EQ(texts, want);
        if (m_prompts.shown.size() == 2) {
            EXPECT_EQ(m_prompts.shown[1].type, ql::kMbOk);  // no icon, as every message
            EXPECT_EQ(m_prompts.shown[1].caption, ql::AppTitle());
        }
        EXPECT_EQ(dlg.WroteSomething(), c.wroteSomething);
        // What could be written was.
        const std::string number = c.serversKey ? "3" : "1";
        if (c.parametersKey && !c.refused.count("NtpServer")) {
            EXPECT_TRUE(IsSz128(kParameters, "NtpServer", "ptbtime1.ptb.example,0x1"));
        }
        if (c.serversKey && !c.refused.count(number)) {
            EXPECT_TRUE(IsSz128(kServers, number.c_str(), "ptbtime1.ptb.example"));
        }
        if (c.serviceInstalled) {
            EXPECT_TRUE(StartIsAutomatic());
        }
        EXPECT_EQ(m_registry.openKeys, 0);
        EXPECT_TRUE(IsWindow(h));

        m_registry.refused.clear();
        if (!c.serviceInstalled) {
            m_timeService = std::make_unique<qltest::TimeService>(SERVICE_DISABLED);
            ASSERT_TRUE(m_timeService->Installed());
        }
    }
}

TEST_F(TimeServerDlgTest, MissingParametersKeySkipsItsTwoWrites) {
    TwoServers();
    SavedHklmKeys::Delete(kParameters);
    Open();
    qltest::SelectEntry(m_h, IDC_SERVER_LIST, 1);
    Apply(ql::kIdYes);
    EXPECT_FALSE(qltest::KeyExists(kParameters));
    EXPECT_TRUE(IsSz128(kServers, "", "2"));
    EXPECT_TRUE(StartIsAutomatic());
}

// Registry data need not end in a NUL within the 128 bytes read; data that
// does not fit leaves its server out.
TEST_F(TimeServerDlgTest, DataWithoutNulIsReadWithinItsBytes) {
    SetSz(kServers, "", "2");
    SetSz(kServers, "1", "time.a.example");
    const std::string n127(127, 'n');
    const std::string x128(128, 'x');
    SetRaw(kServers, "2", REG_SZ, n127.data(), 127);  // no NUL
    SetRaw(kServers, "3", REG_SZ, "abc", 3);          // short, no NUL
    SetRaw(kServers, "4", REG_SZ, x128.data(), 128);  // all 128 bytes, no NUL
    SetSz(kServers, "5", "time.e.example");
    SetSz(kServers, "6", std::string(128, 'y'));      // 129 bytes: does not fit
    SetSz(kServers, "7", "time.g.example");
    Open();
    // Wine wants room for a NUL behind 128 bytes of text and leaves that
    // server out; Windows may hand over all 128 bytes. Either way nothing
    // behind the buffer is read, and the servers after one that does not
    // fit are still listed.
    const std::vector<std::string> leavesFullOut = {"time.a.example", n127, "abc",
                                                    "time.e.example", "time.g.example"};
    const std::vector<std::string> takesFull = {"time.a.example", n127, "abc", x128,
                                                "time.e.example", "time.g.example"};
    const auto entries = Entries();
    EXPECT_TRUE(entries == leavesFullOut || entries == takesFull) << entries.size();
    EXPECT_EQ(Selected(), 1);
}

TEST_F(TimeServerDlgTest, NameThatDoesNotFitIsPassedOver) {
    SetSz(kServers, "", "1");
    SetSz(kServers, "1", "time.a.example");
    SetSz(kServers, std::string(128, '3').c_str(), "too.long.name.example");
    SetSz(kServers, "4", "time.d.example");
    Open();
    EXPECT_EQ(Entries(), (std::vector<std::string>{"time.a.example", "time.d.example"}));
}

TEST_F(TimeServerDlgTest, EditTextIsTakenUpTo127Characters) {
    TwoServers();
    Open();
    const std::string typed(200, 'e');
    Add(typed.c_str());
    ASSERT_EQ(Entries().size(), 3u);
    EXPECT_EQ(Entries()[2], typed.substr(0, 127));
}

// A server name only fits "NtpServer" with ",0x1" and its NUL up to 123
// characters. A longer one is refused with a message and nothing is written,
// rather than storing a cut name the user never chose.
TEST_F(TimeServerDlgTest, OverlongServerIsRefusedAndNothingWritten) {
    struct Case {
        size_t length;
        bool typed;  // added through the edit rather than read from the registry
    };
    const Case cases[] = {{123, false}, {124, false}, {127, false}, {123, true}, {124, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.typed ? " typed" : " listed"));
        SavedHklmKeys::ClearValues(kServers);
        SavedHklmKeys::ClearValues(kParameters);
        ASSERT_TRUE(qltest::TimeService::SetStartType(SERVICE_DISABLED));
        const std::string name = std::string(c.length - 8, 'a') + ".example";
        SetSz(kServers, "", "1");
        SetSz(kServers, "1", c.typed ? "time.a.example" : name);
        m_prompts.shown.clear();

        win::CModelessDialog<CTimeServerDlg> dlg;
        ASSERT_TRUE(dlg.Create());
        HWND h = dlg.m_hWnd;
        if (c.typed) {
            qltest::TypeText(h, IDC_SERVER_ADDRESS, name.c_str());
            ASSERT_TRUE(qltest::Click(h, IDC_ADD_SERVER));
        }
        const int position = c.typed ? 1 : 0;
        qltest::SelectEntry(h, IDC_SERVER_LIST, position);
        m_registry.calls.clear();
        m_services.Clear();
        m_prompts.answers.assign({ql::kIdYes});
        ASSERT_TRUE(qltest::Click(h, IDC_APPLY_SERVER));
        ASSERT_EQ(m_prompts.shown.size(), 1u);
        if (c.length <= 123) {
            EXPECT_EQ(m_prompts.shown[0].text, kQuestion);
            EXPECT_TRUE(IsSz128(kParameters, "NtpServer", name + ",0x1"));
            EXPECT_TRUE(IsSz128(kServers, "", std::to_string(position + 1)));
            EXPECT_TRUE(IsSz128(kServers, std::to_string(position + 1).c_str(), name));
            EXPECT_TRUE(StartIsAutomatic());
        } else {
            EXPECT_EQ(m_prompts.shown[0].text,
                      "Der Name dieses Timeservers ist zu lang: h\xF6" "chstens 123 Zeichen "
                      "passen in die\nEinstellung des Zeitgeber-Service. Es wurde nichts "
                      "ge\xE4ndert.");
            EXPECT_EQ(m_prompts.shown[0].type, ql::kMbOk);
            EXPECT_EQ(m_prompts.shown[0].caption, ql::AppTitle());
            EXPECT_TRUE(m_registry.calls.empty());
            EXPECT_TRUE(m_services.calls.empty());
            EXPECT_TRUE(ValuesOf(kParameters).empty());
            EXPECT_TRUE(StartTypeIs(SERVICE_DISABLED));
            RegValue number;
            ASSERT_TRUE(qltest::ReadValue(kServers, "", &number));
            EXPECT_EQ(number.data.size(), 2u);  // still the test's own "1"
        }
        EXPECT_TRUE(IsWindow(h));
    }
}

TEST_F(TimeServerDlgTest, EscapeEndsIt) {
    TwoServers();
    Open();
    ShowWindow(m_h, SW_SHOW);
    EXPECT_TRUE(qltest::PressEscape(m_h));
    EXPECT_FALSE(IsWindow(m_h));
    EXPECT_TRUE(ValuesOf(kParameters).empty());
}

TEST_F(TimeServerDlgTest, ModalEscapeReturnsCancel) {
    TwoServers();
    win::CModalDialog<CTimeServerDlg> dlg;
    EXPECT_EQ(qltest::RunModalAndEscape(dlg), IDCANCEL);
    EXPECT_TRUE(ValuesOf(kParameters).empty());
}

}  // namespace
