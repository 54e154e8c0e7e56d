// quietlynx.exe copied into a folder of stand-ins (net, RunDll32, rich edit,
// common controls, shell32, user32, gdi32) and started from another such
// folder: the dialog comes up with its rich-edit pane, command-line mode
// starts the Messenger removal and shows its message box with the system's
// user32 (loaded on its first call), and no stand-in is ever run or loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/system/planting.h"

namespace {

using qltest::planting::Plant;

class Started {
public:
    Started(const std::string& program, const std::string& arguments, const std::string& directory) {
        std::string cmd = "\"" + program + "\"" + arguments;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ok = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                              directory.c_str(), &si, &pi) != FALSE;
    }
    ~Started() {
        if (!ok) return;
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 1);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    bool Ended(DWORD ms) const { return ::WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0; }
    bool ok = false;
    PROCESS_INFORMATION pi = {};
};

struct Found {
    DWORD pid;
    HWND main = nullptr;
    HWND box = nullptr;
};

BOOL CALLBACK FindClass(HWND child, LPARAM param) {
    char cls[64] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    auto* want = reinterpret_cast<std::pair<const char*, bool>*>(param);
    if (lstrcmpiA(cls, want->first) == 0) want->second = true;
    return TRUE;
}

bool HasChild(HWND parent, const char* cls) {
    std::pair<const char*, bool> want{cls, false};
    ::EnumChildWindows(parent, FindClass, reinterpret_cast<LPARAM>(&want));
    return want.second;
}

BOOL CALLBACK FindDialogs(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (pid != f->pid || lstrcmpA(cls, "#32770") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
    if (HasChild(hwnd, "SysTreeView32")) {
        f->main = hwnd;
    } else {
        f->box = hwnd;
    }
    return TRUE;
}

class PlantedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_besideProgram.Complete());
        ASSERT_TRUE(m_inCwd.Complete());
        ASSERT_TRUE(::CopyFileA(qltest::planting::WinePath(QL_PROGRAM_PATH).c_str(), m_program.c_str(), FALSE));
    }
    void TearDown() override {
        EXPECT_EQ(m_inCwd.Notes(), std::vector<std::string>{}) << "a stand-in in the current directory ran";
        EXPECT_EQ(m_besideProgram.Notes(), std::vector<std::string>{}) << "a stand-in beside the program ran";
        ::DeleteFileA(m_program.c_str());
    }

    std::string m_folder = qltest::planting::FreshFolder("ql-planted-program");
    std::string m_cwd = qltest::planting::FreshFolder("ql-planted-start");
    std::string m_program = m_folder + "\\quietlynx.exe";
    Plant m_besideProgram{m_folder};
    Plant m_inCwd{m_cwd};
};

TEST_F(PlantedProgramTest, TheDialogStartsWithTheSystemsRichEdit) {
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "the dialog needs a display (scripts/test.sh starts Xvfb)";
    }
    Started p(m_program, "", m_cwd);
    ASSERT_TRUE(p.ok);
    Found f{p.pi.dwProcessId};
    bool warned = false;
    for (int i = 0; i < 400 && !f.main; ++i) {
        f.box = nullptr;
        ::EnumWindows(FindDialogs, reinterpret_cast<LPARAM>(&f));
        // The warning that the system is not Windows XP, where it shows.
        if (f.box) {
            warned = true;
            ::PostMessageA(f.box, WM_COMMAND, IDOK, 0);
        }
        if (!f.main) ::Sleep(50);
    }
    ASSERT_NE(f.main, nullptr) << "the main dialog did not come up";
    // The program tells the editions apart by the suite mask alone.
    OSVERSIONINFOEXA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    ASSERT_TRUE(::GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v)));
    EXPECT_EQ(warned, v.wSuiteMask != 0x0100 && v.wSuiteMask != 0x0300)
        << "suite mask 0x" << std::hex << v.wSuiteMask << ", version " << v.dwMajorVersion;
    EXPECT_TRUE(HasChild(f.main, "RichEdit20A")) << "no rich-edit pane";
    // Wine may take its own library for a stand-in's name without running
    // the stand-in, but then names the stand-in's file as the module's.
    const auto modules = qltest::planting::ModulePaths(p.pi.dwProcessId);
    ASSERT_FALSE(modules.empty());
    char system[MAX_PATH] = {};
    ::GetSystemDirectoryA(system, MAX_PATH);
    EXPECT_TRUE(qltest::planting::SameFile(qltest::planting::ModuleNamed(modules, "riched20.dll"),
                                   std::string(system) + "\\riched20.dll"));
    for (const char* const* l = qltest::planting::kLibraries; *l; ++l) {
        const std::string path = qltest::planting::ModuleNamed(modules, *l);
        EXPECT_FALSE(qltest::planting::SameFile(path, m_folder + "\\" + *l)) << path;
        EXPECT_FALSE(qltest::planting::SameFile(path, m_cwd + "\\" + *l)) << path;
    }
    ::PostMessageA(f.main, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(p.Ended(10000));
}

// Native-first loading of the libraries the system and the common controls
// load by name (as on Windows, where uxtheme.dll is not a known DLL and the
// program's folder is searched first): the dialog still comes up with the
// system folder's copies, and no stand-in beside the program is loaded.
TEST_F(PlantedProgramTest, WithNativeFirstLoadingTheDialogTakesNoLibraryFromBesideIt) {
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "the dialog needs a display (scripts/test.sh starts Xvfb)";
    }
    static const char* const kNativeFirst[] = {"uxtheme.dll", "msimg32.dll", "usp10.dll", "imm32.dll"};
    qltest::planting::NativeFirst order("quietlynx.exe", kNativeFirst, 4);
    ASSERT_TRUE(order.ok);
    Started p(m_program, "", m_cwd);
    ASSERT_TRUE(p.ok);
    Found f{p.pi.dwProcessId};
    for (int i = 0; i < 400 && !f.main && !p.Ended(0); ++i) {
        f.box = nullptr;
        ::EnumWindows(FindDialogs, reinterpret_cast<LPARAM>(&f));
        if (f.box) ::PostMessageA(f.box, WM_COMMAND, IDOK, 0);
        if (!f.main) ::Sleep(50);
    }
    ASSERT_NE(f.main, nullptr) << "the main dialog did not come up";
    const auto modules = qltest::planting::ModulePaths(p.pi.dwProcessId);
    for (const char* library : {"uxtheme.dll", "msimg32.dll", "usp10.dll"}) {
        const std::string path = qltest::planting::ModuleNamed(modules, library);
        EXPECT_FALSE(qltest::planting::SameFile(path, m_folder + "\\" + library)) << path;
    }
    ::PostMessageA(f.main, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(p.Ended(10000));
}

// The program loads user32 on its first call, here the message box for a
// mistyped line: from the system folder, not from either planted folder.
TEST_F(PlantedProgramTest, AMistypedLineShowsItsBoxWithTheSystemsUser32) {
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "the message box needs a display (scripts/test.sh starts Xvfb)";
    }
    Started p(m_program, " x", m_cwd);
    ASSERT_TRUE(p.ok);
    HWND box = nullptr;
    for (int i = 0; i < 200 && !box; ++i) {
        box = ::FindWindowA("#32770", "quietlynx");
        if (!box) ::Sleep(50);
    }
    ASSERT_NE(box, nullptr) << "no message box captioned \"quietlynx\"";
    const auto modules = qltest::planting::ModulePaths(p.pi.dwProcessId);
    char system[MAX_PATH] = {};
    ::GetSystemDirectoryA(system, MAX_PATH);
    for (const char* library : {"user32.dll", "gdi32.dll"}) {
        const std::string path = qltest::planting::ModuleNamed(modules, library);
        EXPECT_TRUE(qltest::planting::SameFile(path, std::string(system) + "\\" + library))
            << library << " loaded from \"" << path << "\"";
    }
    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(p.Ended(10000));
}

TEST_F(PlantedProgramTest, CommandLineModeStartsTheSystemsRunDll32) {
    Started p(m_program, " 15", m_cwd);
    ASSERT_TRUE(p.ok);
    // The removal's fixed wait of ten seconds, then the end.
    ASSERT_TRUE(p.Ended(30000));
}

}  // namespace
