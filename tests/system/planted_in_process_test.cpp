// Stand-ins for net, RunDll32 and the libraries the window layer loads,
// planted in the current directory and beside this program: the engine's
// program starts (through the real shell) and the library loads take the
// system folder's, and no stand-in is ever run or loaded.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/system_programs.h"
#include "engine/tweak_engine.h"
#include "platform/win32/program_start.h"
#include "platform/win32/shell_open.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_platform.h"
#include "tests/system/planting.h"

namespace {

using qltest::planting::Plant;

// As the program's entry does first thing, before anything is loaded.
const bool kSearchNarrowed = ql::UseSystemFolderForLibraries();

// The real shell and registry; a system folder of the test's choosing, the
// support account present on Professional, and no real waiting.
class StandInSystem : public ql::Win32System {
public:
    std::string folder;
    std::vector<std::uint32_t> sleeps;

    bool SystemFolder(char* buffer, std::uint32_t size) override {
        if (folder.size() >= size) return false;
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return true;
    }
    bool LookupAccount(const char*, const char*, void*, std::uint32_t*, char*,
                       std::uint32_t*) override {
        return true;
    }
    bool QueryVersion(ql::OsVersion* out) override {
        *out = ql::OsVersion{};
        out->wSuiteMask = 0x0100;
        return true;
    }
    void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
};

class PlantedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_inCwd.Complete());
        ASSERT_TRUE(m_besideProgram.Complete());
        ::GetCurrentDirectoryA(MAX_PATH, m_saved);
        ASSERT_TRUE(::SetCurrentDirectoryA(m_cwd.c_str()));
    }
    void TearDown() override {
        ::SetCurrentDirectoryA(m_saved);
        EXPECT_EQ(m_inCwd.Notes(), std::vector<std::string>{}) << "a stand-in in the current directory ran";
        EXPECT_EQ(m_besideProgram.Notes(), std::vector<std::string>{}) << "a stand-in beside the program ran";
    }

    ql::Platform WithSystem(ql::ISystem* system) {
        ql::Platform p = ql::Win32Platform();
        p.system = system;
        return p;
    }

    std::string m_cwd = qltest::planting::FreshFolder("ql-planted-cwd");
    Plant m_inCwd{m_cwd};
    Plant m_besideProgram{qltest::planting::OwnFolder()};
    char m_saved[MAX_PATH] = {};
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find("\r\n", at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 2;
    }
    return lines;
}

// Copies of the note-leaving program stand for the system's own here, in a
// folder whose name has a blank, so that the note says which one was
// started, with what command line, in which folder and whether hidden.
TEST_F(PlantedTest, TheEngineStartsItsProgramsFromTheSystemFolder) {
    const std::string system = qltest::planting::FreshFolder("ql planted system");
    const std::string net = system + "\\net.exe";
    const std::string runDll32 = system + "\\RunDll32.exe";
    for (const auto& to : {net, runDll32}) {
        ASSERT_TRUE(::CopyFileA(qltest::planting::WinePath(QL_PLANTED_PROGRAM).c_str(), to.c_str(), FALSE));
    }
    StandInSystem standIn;
    standIn.folder = system;
    {
        ql::ScopedPlatform scope(WithSystem(&standIn));
        CTweakEngine engine;
        engine.ApplyTweak(16);
        engine.ApplyTweak(15);
    }
    ASSERT_TRUE(qltest::planting::WaitForFile(net + ".note", 20000));
    ASSERT_TRUE(qltest::planting::WaitForFile(runDll32 + ".note", 20000));
    char windows[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetWindowsDirectoryA(windows, MAX_PATH));
    // The program's own path quoted, then the parameters as the engine gave
    // them; the account deletion in our folder, the removal in Windows'.
    const std::vector<std::string> deletion = Lines(qltest::planting::ReadText(net + ".note"));
    ASSERT_EQ(deletion.size(), 4u);
    EXPECT_EQ(deletion[0], "\"" + net + "\" user SUPPORT_388945a0 /delete");
    EXPECT_TRUE(qltest::planting::SameFile(deletion[1], m_cwd)) << deletion[1];
    EXPECT_EQ(deletion[2], "0") << "not started hidden";
    const std::vector<std::string> removal = Lines(qltest::planting::ReadText(runDll32 + ".note"));
    ASSERT_EQ(removal.size(), 4u);
    EXPECT_TRUE(qltest::planting::SameFile(removal[0], "\"" + runDll32 + "\" advpack.dll,LaunchINFSection " +
                                                        windows + "\\INF\\msmsgs.inf,BLC.Remove"))
        << removal[0];
    EXPECT_TRUE(qltest::planting::SameFile(removal[1], windows)) << removal[1];
    EXPECT_EQ(removal[2], "0") << "not started hidden";
    for (const auto* note : {&deletion, &removal}) {
        EXPECT_TRUE(qltest::planting::SameFile((*note)[3], "planted_in_process_test.exe")) << (*note)[3];
    }
    EXPECT_EQ(standIn.sleeps, std::vector<std::uint32_t>{10000});
    for (const auto& f : {net, runDll32}) {
        ::DeleteFileA((f + ".note").c_str());
        ::DeleteFileA(f.c_str());
    }
    ::RemoveDirectoryA(system.c_str());
}

// The backend starts only what a full path names: a bare or relative name
// would be completed from the current directory, where a stand-in waits.
TEST_F(PlantedTest, OnlyAFullPathIsStarted) {
    const struct {
        const wchar_t* path;
        bool full;
    } cases[] = {
        {L"C:\\windows\\system32\\net.exe", true},
        {L"c:\\windows\\system32\\net.exe", true},
        {L"\\\\server\\share\\net.exe", true},
        {L"net.exe", false},
        {L"C:net.exe", false},
        {L"\\net.exe", false},
        {L".\\net.exe", false},
        {L"\\\\", false},
        {L"C:\\windows\\sys\"tem32\\net.exe", false},
        {L"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ql::IsFullProgramPath(c.path), c.full) << static_cast<int>(c.path[0]);
    EXPECT_FALSE(ql::IsFullProgramPath(nullptr));
    for (const char* name : {"net.exe", "net", ".\\net.exe"}) {
        ql::StartRecord record;
        record.lpFile = name;
        record.lpParameters = " user SUPPORT_388945a0 /delete";
        EXPECT_FALSE(ql::StartRecorded(record)) << name;
    }
    // (The stand-ins in the current directory are checked in TearDown.)
    ::Sleep(500);
}

// What the dialog opens for the user goes to the desktop's shell on Vista
// and later: the Explorer of the desktop starts it, not we. (Wine's desktop
// offers its shell view to other processes as Windows does.)
TEST_F(PlantedTest, TheDesktopShellOpensWhatItIsGiven) {
    const std::string folder = qltest::planting::FreshFolder("ql desktop shell");
    const std::string document = folder + "\\opened.exe";
    ASSERT_TRUE(::CopyFileA(qltest::planting::WinePath(QL_PLANTED_PROGRAM).c_str(), document.c_str(), FALSE));
    ::DeleteFileA((document + ".note").c_str());
    ASSERT_TRUE(ql::OpenWithDesktopShell(document.c_str(), "open", ql::kSwShowNormal));
    ASSERT_TRUE(qltest::planting::WaitForFile(document + ".note", 20000));
    const std::vector<std::string> note = Lines(qltest::planting::ReadText(document + ".note"));
    ASSERT_EQ(note.size(), 4u);
    EXPECT_TRUE(qltest::planting::SameFile(note[0], "\"" + document + "\"")) << note[0];
    EXPECT_EQ(note[2], "1");
    EXPECT_TRUE(qltest::planting::SameFile(note[3], "explorer.exe")) << "started by " << note[3];
    ::DeleteFileA((document + ".note").c_str());
    ::DeleteFileA(document.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

// Where the desktop's shell cannot be reached, only the kinds the dialog
// opens are handed to the system's program for them; anything else is no
// business of ours, and nothing is started for it.
TEST_F(PlantedTest, OnlyTheDialogsKindsGoToASystemProgram) {
    const struct {
        const char* file;
        std::intptr_t result;
    } refused[] = {
        {"C:\\somewhere\\setup.exe", SE_ERR_NOASSOC},
        {"net.exe", SE_ERR_NOASSOC},
        {"file:C:\\somewhere\\setup.exe", SE_ERR_NOASSOC},
        {"ftp://www.quietlynx.example/", SE_ERR_NOASSOC},
        {"http://www.quietlynx.example/\" -nohome", SE_ERR_FNF},
        {"C:\\help\\Quiet\"lynx.chm", SE_ERR_FNF},
    };
    for (const auto& c : refused) EXPECT_EQ(ql::OpenWithSystemProgram(c.file, ql::kSwShowNormal), c.result) << c.file;
    // The dialog hands on a document or an address alone.
    ql::Win32System real;
    EXPECT_EQ(real.ShellOpen(0, "open", "http://www.quietlynx.example/", "-nohome", nullptr, ql::kSwShowNormal),
              SE_ERR_NOASSOC);
    EXPECT_EQ(real.ShellOpen(0, "open", "http://www.quietlynx.example/", nullptr, "C:\\", ql::kSwShowNormal),
              SE_ERR_NOASSOC);
}

bool NetRunning() {
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return false;
    PROCESSENTRY32 e = {};
    e.dwSize = sizeof e;
    bool found = false;
    for (BOOL ok = ::Process32First(snap, &e); ok && !found; ok = ::Process32Next(snap, &e)) {
        found = lstrcmpiA(e.szExeFile, "net.exe") == 0;
    }
    ::CloseHandle(snap);
    return found;
}

// The real system folder: the one GetSystemDirectory names, holding both
// programs; the account deletion starts the system's net.exe there.
TEST_F(PlantedTest, TheSystemFolderIsTheSystemsAndHoldsBothPrograms) {
    char expected[MAX_PATH] = {};
    ASSERT_NE(0u, ::GetSystemDirectoryA(expected, MAX_PATH));
    ql::Win32System real;
    char folder[MAX_PATH] = {};
    ASSERT_TRUE(real.SystemFolder(folder, sizeof folder));
    EXPECT_STREQ(expected, folder);
    char tooSmall[4] = {};
    EXPECT_FALSE(real.SystemFolder(tooSmall, sizeof tooSmall));

    StandInSystem standIn;
    standIn.folder = folder;
    ql::ScopedPlatform scope(WithSystem(&standIn));
    for (const char* name : {ql::kNetProgram, ql::kRunDll32Program}) {
        std::string path;
        ASSERT_TRUE(ql::SystemProgramPath(name, &path));
        EXPECT_TRUE(qltest::planting::SameFile(path, std::string(expected) + "\\" + name)) << path;
        EXPECT_TRUE(qltest::planting::Exists(path)) << path;
    }
    CTweakEngine engine;
    engine.ApplyTweak(16);
    // Any stand-in that had been started would have left its note by the
    // time the started program is gone.
    for (int i = 0; i < 500 && NetRunning(); ++i) ::Sleep(20);
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
}

// The window layer's libraries: rich edit and shell32 from the system
// folder, the common controls the manifest names (side-by-side) or the
// system folder's; never a stand-in.
TEST_F(PlantedTest, LibrariesComeFromTheSystem) {
    ASSERT_TRUE(ql::LoadRichEditLibrary());
    EXPECT_TRUE(qltest::planting::SameFile(ModulePath(::GetModuleHandleA("riched20.dll")),
                                   ql::SystemFolderFile("riched20.dll")));
    const HMODULE shell = ql::LoadSystemLibrary("shell32.dll");
    ASSERT_NE(shell, nullptr);
    EXPECT_TRUE(qltest::planting::SameFile(ModulePath(shell), ql::SystemFolderFile("shell32.dll")));

    const HMODULE comctl = ql::CommonControlsLibrary();
    ASSERT_NE(comctl, nullptr);
    char windows[MAX_PATH] = {};
    ::GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string path = ModulePath(comctl);
    EXPECT_EQ(0, ::CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, path.c_str(),
                                  static_cast<int>(std::strlen(windows)), windows, -1) - CSTR_EQUAL)
        << path << " is not in the Windows folder";
    // What the controls and the system load by name is loaded from the
    // system folder before them, so a later load by name finds that one.
    // (Wine has SetDefaultDllDirectories, whatever version it reports.)
    EXPECT_TRUE(kSearchNarrowed);
    for (const char* const* list : {ql::kLoadedByName, ql::kLoadedByNameForWindows}) {
        for (const char* const* name = list; *name; ++name) {
            // Wine has no ntmarta.dll: what the system lacks is loaded from nowhere.
            const HMODULE module = ::GetModuleHandleA(*name);
            if (!qltest::planting::Exists(ql::SystemFolderFile(*name))) {
                EXPECT_EQ(module, nullptr) << *name << " from " << ModulePath(module);
                continue;
            }
            EXPECT_TRUE(qltest::planting::SameFile(ModulePath(module), ql::SystemFolderFile(*name)))
                << *name << " from " << ModulePath(module);
        }
    }
    ql::InitCommonControlsOnce();
    // The common controls answer: an image list from the program's own calls.
    HIMAGELIST list = ql::ImageListLoadBitmap(nullptr, 32754 /* OBM_CHECKBOXES */, 13, 0, CLR_NONE);
    EXPECT_NE(list, nullptr);
    if (list) {
        EXPECT_TRUE(ql::ImageListDestroy(list));
    }
}

}  // namespace
