// Both programs as a system without SetDefaultDllDirectories runs them (XP,
// Vista, 7 without its update): a copy of each whose lookup of that call
// fails, beside stand-ins for every library it loads after its start, loaded
// native-first as Windows loads a library that is not a known one. The
// copies must still come up, and no stand-in's DllMain may run.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/system/planting.h"

namespace {

namespace planting = qltest::planting;

// What a trace of the loader shows each program loading after its start
// (WINEDEBUG=+loaddll): for the dialog the input method library, the theme
// library and its alpha-blending helper, the script processor, rich edit and
// the common controls, and what they bring along; for both the remote
// procedure call library the service manager's calls load, and the security
// calls' provider (XP and Vista; Wine has none, so it stands for a library
// the system lacks). Wine's user32 loads imm32 by name while the process
// starts, before a line of the companion runs, which imports user32: no
// stand-in for it there.
const char* const kDialogLate[] = {"imm32.dll",    "uxtheme.dll", "msimg32.dll", "usp10.dll", "riched20.dll",
                                   "comctl32.dll", "rpcrt4.dll",  "ntmarta.dll", "ole32.dll", "oleaut32.dll"};
const char* const kCompanionLate[] = {"rpcrt4.dll", "ntmarta.dll", "uxtheme.dll", "usp10.dll"};

// Names of their own, so that the load order set for them touches nothing else.
const char kDialogCopy[] = "quietlynx-unsafe-search.exe";
const char kCompanionCopy[] = "quietlynx-cli-unsafe-search.exe";

// The program's bytes with the name it asks kernel32 for made one that no
// kernel32 exports.
bool CopyWithoutSafeSearch(const char* from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string name = "SetDefaultDllDirectories";
    const auto at = image.find(name);
    if (at == std::string::npos || image.find(name, at + 1) != std::string::npos) return false;
    image[at + name.size() - 1] = 'X';
    const std::wstring wide(to.begin(), to.end());
    HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(h, image.data(), static_cast<DWORD>(image.size()), &written, nullptr) &&
                    written == image.size();
    ::CloseHandle(h);
    return ok;
}

class Started {
public:
    Started(const std::string& program, const std::string& arguments, const std::string& directory) {
        std::string cmd = "\"" + program + "\"" + arguments;
        std::vector<char> line(cmd.begin(), cmd.end());
        line.push_back(0);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        ok = ::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                              directory.c_str(), &si, &pi) != FALSE;
    }
    ~Started() {
        if (!ok) return;
        if (::WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(pi.hProcess, 1);
        ::CloseHandle(pi.hThread);
        ::CloseHandle(pi.hProcess);
    }
    DWORD ExitCode(DWORD ms) const {
        DWORD code = STILL_ACTIVE;
        if (::WaitForSingleObject(pi.hProcess, ms) == WAIT_OBJECT_0) ::GetExitCodeProcess(pi.hProcess, &code);
        return code;
    }
    bool ok = false;
    PROCESS_INFORMATION pi = {};
};

class HiddenSafeSearchTest : public ::testing::Test {
protected:
    void Plant(const char* const* names, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string to = m_folder + "\\" + names[i];
            ASSERT_TRUE(::CopyFileA(planting::WinePath(QL_PLANTED_LIBRARY).c_str(), to.c_str(), FALSE)) << to;
            m_files.push_back(to);
        }
    }
    std::vector<std::string> Notes() const {
        std::vector<std::string> notes;
        for (const auto& f : m_files) {
            if (planting::Exists(f + ".note")) notes.push_back(f + ".note");
        }
        return notes;
    }
    void TearDown() override {
        for (const auto& f : m_files) {
            ::DeleteFileA((f + ".note").c_str());
            ::DeleteFileA(f.c_str());
        }
    }

    std::string m_folder = planting::FreshFolder("ql-hidden-safe-search");
    std::vector<std::string> m_files;
};

struct Dialogs {
    DWORD pid;
    HWND main = nullptr;
    HWND box = nullptr;
};

BOOL CALLBACK FindDialogs(HWND hwnd, LPARAM param) {
    auto* f = reinterpret_cast<Dialogs*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char cls[32] = {};
    ::GetClassNameA(hwnd, cls, sizeof cls);
    if (pid != f->pid || lstrcmpA(cls, "#32770") != 0 || !::IsWindowVisible(hwnd)) return TRUE;
    (::FindWindowExA(hwnd, nullptr, "SysTreeView32", nullptr) ? f->main : f->box) = hwnd;
    return TRUE;
}

TEST_F(HiddenSafeSearchTest, TheDialogLoadsNoLibraryFromBesideIt) {
    if (::GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0) {
        GTEST_SKIP() << "the dialog needs a display (scripts/test.sh starts Xvfb)";
    }
    const std::string program = m_folder + "\\" + kDialogCopy;
    m_files.push_back(program);
    ASSERT_TRUE(CopyWithoutSafeSearch(planting::WinePath(QL_PROGRAM_PATH).c_str(), program));
    Plant(kDialogLate, std::size(kDialogLate));
    planting::NativeFirst order(kDialogCopy, kDialogLate, std::size(kDialogLate));
    ASSERT_TRUE(order.ok);
    Started p(program, "", m_folder);
    ASSERT_TRUE(p.ok);
    Dialogs f{p.pi.dwProcessId};
    for (int i = 0; i < 400 && !f.main && p.ExitCode(0) == STILL_ACTIVE; ++i) {
        f.box = nullptr;
        ::EnumWindows(FindDialogs, reinterpret_cast<LPARAM>(&f));
        if (f.box) ::PostMessageA(f.box, WM_COMMAND, IDOK, 0);  // the warning off XP
        if (!f.main) ::Sleep(50);
    }
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << "a library beside the program was loaded";
    ASSERT_NE(f.main, nullptr) << "the main dialog did not come up";
    ::PostMessageA(f.main, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(p.ExitCode(10000), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << "a library beside the program was loaded";
}

TEST_F(HiddenSafeSearchTest, TheCompanionLoadsNoLibraryFromBesideIt) {
    const std::string program = m_folder + "\\" + kCompanionCopy;
    m_files.push_back(program);
    ASSERT_TRUE(CopyWithoutSafeSearch(planting::WinePath(QL_COMPANION_PATH).c_str(), program));
    Plant(kCompanionLate, std::size(kCompanionLate));
    planting::NativeFirst order(kCompanionCopy, kCompanionLate, std::size(kCompanionLate));
    ASSERT_TRUE(order.ok);
    // The status asks the service manager.
    Started p(program, " status", m_folder);
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.ExitCode(60000), 0u);
    EXPECT_EQ(Notes(), std::vector<std::string>{}) << "a library beside the program was loaded";
}

}  // namespace
