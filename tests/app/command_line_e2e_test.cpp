// The built program under Wine: numbers on its command line change the real
// registry as the catalog says; a mistyped line shows the message box with
// its exact text and caption, after applying what came before it, and the
// program ends once the box is dismissed. Every value touched is put back.
#include <windows.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/system/planting.h"

namespace {

using qltest::planting::WinePath;

// Where 64-bit Windows itself reads error reporting and Outlook Express:
// the 64-bit view (KEY_WOW64_64KEY), for this 32-bit process only under
// WOW64; elsewhere the one view, the calls as they always were.
REGSAM SystemView() {
    using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
    const auto isWow64 = reinterpret_cast<IsWow64>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64 ? KEY_WOW64_64KEY : 0;
}
const REGSAM kSystemView = SystemView();

void DeleteKey(HKEY root, const char* key, REGSAM view) {
    using DeleteEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    const auto deleteEx = reinterpret_cast<DeleteEx>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
    if (view && deleteEx) {
        deleteEx(root, key, view, 0);
    } else {
        SHDeleteKeyA(root, key);
    }
}

// Saves a value (and whether its key existed) and puts it back afterwards.
class SavedValue {
public:
    SavedValue(HKEY root, const char* key, const char* value, REGSAM view = 0)
        : m_root(root), m_key(key), m_value(value), m_view(view) {
        HKEY h = nullptr;
        m_keyExisted = RegOpenKeyExA(root, key, 0, KEY_READ | view, &h) == ERROR_SUCCESS;
        if (m_keyExisted) {
            DWORD size = sizeof m_data;
            m_valueExisted =
                RegQueryValueExA(h, value, nullptr, &m_type, m_data, &size) == ERROR_SUCCESS;
            m_size = size;
            RegCloseKey(h);
        }
    }
    ~SavedValue() {
        if (!m_keyExisted) {
            DeleteKey(m_root, m_key.c_str(), m_view);
            return;
        }
        HKEY h = nullptr;
        if (RegOpenKeyExA(m_root, m_key.c_str(), 0, KEY_ALL_ACCESS | m_view, &h) != ERROR_SUCCESS) return;
        if (m_valueExisted) {
            RegSetValueExA(h, m_value.c_str(), 0, m_type, m_data, m_size);
        } else {
            RegDeleteValueA(h, m_value.c_str());
        }
        RegCloseKey(h);
    }

private:
    HKEY m_root;
    std::string m_key, m_value;
    REGSAM m_view;
    bool m_keyExisted = false, m_valueExisted = false;
    DWORD m_type = 0, m_size = 0;
    BYTE m_data[1024] = {};
};

void PutDword(HKEY root, const char* key, const char* value, DWORD v, REGSAM view = 0) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h,
                                             nullptr));
    RegSetValueExA(h, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
    RegCloseKey(h);
}

bool Read(HKEY root, const char* key, const char* value, DWORD* type, std::vector<BYTE>* data, REGSAM view = 0) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    BYTE buf[512];
    DWORD size = sizeof buf;
    const bool ok = RegQueryValueExA(h, value, nullptr, type, buf, &size) == ERROR_SUCCESS;
    RegCloseKey(h);
    if (ok) data->assign(buf, buf + size);
    return ok;
}

DWORD ReadDword(HKEY root, const char* key, const char* value, REGSAM view = 0) {
    DWORD type = 0;
    std::vector<BYTE> d;
    if (!Read(root, key, value, &type, &d, view) || d.size() != 4) return 0xDEADBEEF;
    return d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<DWORD>(d[3]) << 24);
}

struct Process {
    PROCESS_INFORMATION pi = {};
    explicit Process(const std::string& arguments) {
        std::string cmd = "\"" + WinePath(QL_PROGRAM_PATH) + "\"" + arguments;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &si, &pi) != FALSE;
    }
    ~Process() {
        if (!started) return;
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    bool Ended(DWORD ms) { return WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    bool started = false;
};

BOOL CALLBACK CountIcon(HWND child, LPARAM param) {
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    const LONG style = GetWindowLongA(child, GWL_STYLE);
    // Wine keeps an icon static in every box; it holds an icon only when the
    // box was asked for one.
    if (lstrcmpiA(cls, "Static") == 0 && (style & SS_TYPEMASK) == SS_ICON &&
        IsWindowVisible(child) && SendMessageA(child, STM_GETICON, 0, 0) != 0) {
        ++*reinterpret_cast<int*>(param);
    }
    return TRUE;
}

int IconsShown(HWND box) {
    int count = 0;
    EnumChildWindows(box, CountIcon, reinterpret_cast<LPARAM>(&count));
    return count;
}

struct DialogsOf {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM param) {
    auto* d = reinterpret_cast<DialogsOf*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == d->pid && lstrcmpA(cls, "#32770") == 0) d->found.push_back(hwnd);
    return TRUE;
}

// The process's top-level dialog windows, shown or not.
std::vector<HWND> DialogWindows(DWORD pid) {
    DialogsOf d{pid, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kWebcheck[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kOutlookExpress[] = "Software\\Microsoft\\Outlook Express";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

}  // namespace

TEST(CommandLineEndToEnd, NumbersApplyTheirTweaksToTheRealRegistry) {
    SavedValue a(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition");
    SavedValue b(HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates");
    SavedValue c(HKEY_LOCAL_MACHINE, kOutlookExpress, "Hide Messenger", kSystemView);
    SavedValue d(HKEY_LOCAL_MACHINE, kW32TimeParams, "Type");
    PutDword(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", 1);
    PutDword(HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates", 0);
    PutDword(HKEY_LOCAL_MACHINE, kOutlookExpress, "Hide Messenger", 0, kSystemView);
    PutDword(HKEY_LOCAL_MACHINE, kW32TimeParams, "Other", 0);  // the key must exist

    // 13 and 25 are skipped silently; nothing after them is lost.
    Process p(" 1 13 6\t25 24 21");
    ASSERT_TRUE(p.started);
    ASSERT_TRUE(p.Ended(20000));
    DWORD code = 99;
    GetExitCodeProcess(p.pi.hProcess, &code);
    EXPECT_EQ(0u, code);

    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(Read(HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    EXPECT_EQ(std::vector<BYTE>{0x00}, data);
    EXPECT_EQ(1u, ReadDword(HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates"));
    EXPECT_EQ(2u, ReadDword(HKEY_LOCAL_MACHINE, kOutlookExpress, "Hide Messenger", kSystemView));
    ASSERT_TRUE(Read(HKEY_LOCAL_MACHINE, kW32TimeParams, "Type", &type, &data));
    EXPECT_EQ(static_cast<DWORD>(REG_SZ), type);
    EXPECT_EQ((std::vector<BYTE>{'N', 'o', 'S', 'y', 'n', 'c', 0}), data);

    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kW32TimeParams, 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
        RegDeleteValueA(h, "Other");
        RegCloseKey(h);
    }
}

TEST(CommandLineEndToEnd, AMistypedLineShowsTheMessageAfterApplyingWhatCameBefore) {
    SavedValue a(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", kSystemView);
    SavedValue b(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", kSystemView);
    PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", 1, kSystemView);
    PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", 1, kSystemView);

    if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "a message box needs a display (scripts/test.sh starts Xvfb)";
    }
    Process p(" 4 x 5");
    ASSERT_TRUE(p.started);
    HWND box = nullptr;
    for (int i = 0; i < 200 && !box; ++i) {
        box = FindWindowA("#32770", "quietlynx");
        if (!box) Sleep(50);
    }
    ASSERT_NE(nullptr, box) << "no message box captioned \"quietlynx\"";
    char text[256] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    EXPECT_STREQ("You mistyped some of the commandline aguments!", text);
    EXPECT_NE(nullptr, GetDlgItem(box, IDOK));
    EXPECT_EQ(nullptr, GetDlgItem(box, IDCANCEL));
    EXPECT_EQ(0, IconsShown(box)) << "the box shows an icon";
    // The main dialog object exists in this mode too, but never gets a window.
    EXPECT_EQ(DialogWindows(p.pi.dwProcessId), std::vector<HWND>{box});
    // Nor are the libraries that only the window needs loaded. (The box's
    // own buttons come from the common controls the manifest names.)
    const std::vector<std::string> modules = qltest::planting::ModulePaths(p.pi.dwProcessId);
    EXPECT_NE(qltest::planting::ModuleNamed(modules, "quietlynx.exe"), "");
    for (const char* windowOnly : {"riched20.dll", "shell32.dll"}) {
        EXPECT_EQ(qltest::planting::ModuleNamed(modules, windowOnly), "") << windowOnly;
    }

    // 4 was applied before the box came up; 5, after the mistake, never is.
    EXPECT_EQ(0u, ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", kSystemView));
    EXPECT_FALSE(p.Ended(300)) << "the program must wait for the box";
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(p.Ended(10000));
    EXPECT_EQ(1u, ReadDword(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", kSystemView));
}

namespace {

// The name of a library a debugged process loads, from its debug event.
std::string LoadedName(HANDLE process, const LOAD_DLL_DEBUG_INFO& info) {
    void* at = nullptr;
    SIZE_T read = 0;
    if (!info.lpImageName ||
        !ReadProcessMemory(process, info.lpImageName, &at, sizeof at, &read) || !at) {
        return std::string();
    }
    std::string name;
    for (int i = 0; i < MAX_PATH; ++i) {
        wchar_t wc = 0;
        char c = 0;
        const bool ok = info.fUnicode
                            ? ReadProcessMemory(process, static_cast<wchar_t*>(at) + i, &wc, sizeof wc, &read)
                            : ReadProcessMemory(process, static_cast<char*>(at) + i, &c, 1, &read);
        if (!ok) break;
        const char ch = info.fUnicode ? static_cast<char>(wc) : c;
        if (ch == 0) break;
        name += ch;
    }
    CharLowerA(&name[0]);
    const auto slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Every library the program loads from start to end, seen as its debugger.
std::vector<std::string> LibrariesLoadedBy(const std::string& arguments, DWORD* exitCode) {
    std::string cmd = "\"" + WinePath(QL_PROGRAM_PATH) + "\"" + arguments;
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<std::string> names;
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &si, &pi)) {
        return names;
    }
    for (bool running = true; running;) {
        DEBUG_EVENT e = {};
        if (!WaitForDebugEvent(&e, 20000)) break;
        DWORD status = DBG_CONTINUE;
        switch (e.dwDebugEventCode) {
            case LOAD_DLL_DEBUG_EVENT:
                names.push_back(LoadedName(pi.hProcess, e.u.LoadDll));
                if (e.u.LoadDll.hFile) CloseHandle(e.u.LoadDll.hFile);
                break;
            case CREATE_PROCESS_DEBUG_EVENT:
                if (e.u.CreateProcessInfo.hFile) CloseHandle(e.u.CreateProcessInfo.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT:
                if (e.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                }
                break;
            case EXIT_PROCESS_DEBUG_EVENT:
                *exitCode = e.u.ExitProcess.dwExitCode;
                running = false;
                break;
        }
        ContinueDebugEvent(e.dwProcessId, e.dwThreadId, status);
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return names;
}

}  // namespace

// A number that does nothing: the program starts and ends without loading
// what only the dialog needs, user32 and gdi32 included (both are loaded on
// their first call).
TEST(CommandLineEndToEnd, ANumberLoadsNoLibraryOnlyTheWindowNeeds) {
    DWORD code = 99;
    const std::vector<std::string> loaded = LibrariesLoadedBy(" 13", &code);
    EXPECT_EQ(0u, code);
    ASSERT_NE(std::find(loaded.begin(), loaded.end(), "kernel32.dll"), loaded.end())
        << "the debug events named no library";
    std::string all;
    for (const std::string& name : loaded) all += " " + name;
    // Wine's own libraries may load more for their own reasons: kept in the
    // test's XML report (--gtest_output=xml) for whoever compares.
    ::testing::Test::RecordProperty("loaded", all);
    for (const char* windowOnly :
         {"user32.dll", "gdi32.dll", "riched20.dll", "comctl32.dll", "shell32.dll"}) {
        EXPECT_EQ(std::find(loaded.begin(), loaded.end(), windowOnly), loaded.end())
            << windowOnly << " among:" << all;
    }
}
