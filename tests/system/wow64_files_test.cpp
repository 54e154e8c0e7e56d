// The system programs the engine starts, as this 32-bit process finds them.
// On 64-bit Windows its System32 is redirected to SysWOW64: "net.exe",
// "RunDll32.exe" and "advpack.dll" are the 32-bit ones there, and the
// Messenger removal's INF section runs in the 32-bit registry view, where a
// 32-bit Messenger registered its server (the view its query reads). The
// same checks pass in the 32-bit prefix (one folder, one view) and in the
// 64-bit one (scripts/test.sh runs them there, label wow64).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/system_programs.h"
#include "engine/tweak_engine.h"
#include "platform/win32/registry_view.h"
#include "platform/win32/system_libraries.h"
#include "platform/win32/win32_platform.h"

namespace {

constexpr WORD kMachineI386 = 0x014c;
constexpr WORD kMachineAmd64 = 0x8664;

// The machine field of a PE file's header, 0 when it is none.
WORD MachineOf(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::vector<unsigned char> head(4096);
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (n < 0x40 || head[0] != 'M' || head[1] != 'Z') return 0;
    const std::size_t pe = head[0x3c] | head[0x3d] << 8 | head[0x3e] << 16 | static_cast<std::size_t>(head[0x3f]) << 24;
    if (pe + 6 > n || head[pe] != 'P' || head[pe + 1] != 'E' || head[pe + 2] || head[pe + 3]) return 0;
    return static_cast<WORD>(head[pe + 4] | head[pe + 5] << 8);
}

std::string WindowsFolder() {
    char folder[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryA(folder, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

// The 32-bit system folder of 64-bit Windows; empty on 32-bit Windows (the
// call is not there on every system, so it is looked up).
std::string Wow64Folder() {
    using Get = UINT(WINAPI*)(LPSTR, UINT);
    const auto get = reinterpret_cast<Get>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetSystemWow64DirectoryA")));
    char folder[MAX_PATH] = {};
    const UINT n = get ? get(folder, MAX_PATH) : 0;
    return n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

bool SameBytes(const std::string& a, const std::string& b) {
    auto read = [](const std::string& path) {
        std::vector<char> bytes;
        if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
            char buffer[65536];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
            std::fclose(f);
        }
        return bytes;
    };
    const std::vector<char> x = read(a);
    return !x.empty() && x == read(b);
}

// The programs by the path the engine starts them from, the library by the
// name RunDll32 loads it by.
TEST(Wow64Files, TheSystemFolderHoldsThe32BitProgramsTheEngineStarts) {
    const bool wow64 = ql::RunsUnderWow64();
    const std::string wow64Folder = Wow64Folder();
    EXPECT_EQ(wow64, !wow64Folder.empty()) << "the 32-bit system folder is " << wow64Folder;
    char system[MAX_PATH] = {};
    ASSERT_TRUE(ql::Win32System().SystemFolder(system, sizeof system));
    // System32 by its name in both prefixes: the redirection is the system's.
    EXPECT_EQ(0, lstrcmpiA(system, (WindowsFolder() + "\\system32").c_str())) << system;
    for (const char* name : {ql::kNetProgram, ql::kRunDll32Program, "advpack.dll"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(system) + "\\" + name;
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA(path.c_str())) << path;
        // What this process opens there is a 32-bit image, as it is itself.
        EXPECT_EQ(kMachineI386, MachineOf(path)) << path;
        if (wow64) {
            // It is SysWOW64's file; System32's own is reached by Sysnative.
            EXPECT_TRUE(SameBytes(path, wow64Folder + "\\" + name)) << path;
            EXPECT_EQ(kMachineAmd64, MachineOf(WindowsFolder() + "\\Sysnative\\" + name));
        } else {
            EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesA((WindowsFolder() + "\\Sysnative").c_str()));
        }
    }
    ql::ScopedPlatform scope(ql::Win32Platform());
    std::string program;
    ASSERT_TRUE(ql::SystemProgramPath(ql::kRunDll32Program, &program));
    EXPECT_EQ(0, lstrcmpiA(program.c_str(), (std::string(system) + "\\" + ql::kRunDll32Program).c_str()));
}

// The real shell, RunDll32, advpack and registry; no real ten-second wait.
class NoWaitSystem : public ql::Win32System {
public:
    std::vector<std::uint32_t> sleeps;
    void Sleep(std::uint32_t milliseconds) override { sleeps.push_back(milliseconds); }
};

const char kServerKey[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}";
const char kProbeKey[] = "Software\\QuietlynxInfProbe";

// The removal's section, standing in for Messenger's own: it takes the
// server registration away, as the real one does, and leaves a mark in a
// shared key (that it ran) and in a redirected one (in which view it ran).
const char kInf[] =
    "[Version]\r\nSignature=\"$Chicago$\"\r\n\r\n"
    "[BLC.Remove]\r\nDelReg=Server.Del\r\nAddReg=Ran.Reg\r\n\r\n"
    "[Server.Del]\r\nHKCR,\"CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}\\LocalServer32\"\r\n\r\n"
    "[Ran.Reg]\r\n"
    "HKCU,\"Software\\QuietlynxInfProbe\",\"Ran\",0x10001,1\r\n"
    "HKLM,\"Software\\QuietlynxInfProbe\",\"Ran\",0x10001,1\r\n";

bool KeyThere(HKEY root, const std::string& path, REGSAM view) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return false;
    ::RegCloseKey(h);
    return true;
}

void PutServer(REGSAM view, const char* program) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CLASSES_ROOT, (std::string(kServerKey) + "\\LocalServer32").c_str(), 0,
                                               nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h, nullptr));
    ::RegSetValueExA(h, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(program), lstrlenA(program) + 1);
    ::RegCloseKey(h);
}

void RemoveTree(HKEY root, const char* path, REGSAM view) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) return;
    for (;;) {
        char name[256];
        DWORD size = sizeof name;
        if (::RegEnumKeyExA(h, 0, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        RemoveTree(h, name, view);
        // A subkey that would not go would loop for ever.
        if (KeyThere(h, name, view)) break;
    }
    ::RegCloseKey(h);
    using DeleteEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    const auto deleteEx = reinterpret_cast<DeleteEx>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
    if (view && deleteEx) {
        deleteEx(root, path, view, 0);
    } else {
        ::RegDeleteKeyA(root, path);
    }
}

class MessengerRemoval : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(WindowsFolder().empty());
        // Wine has no Messenger and no msmsgs.inf; a system that has one is
        // no place for this test.
        if (::GetFileAttributesA(m_inf.c_str()) != INVALID_FILE_ATTRIBUTES) GTEST_SKIP() << m_inf << " is there";
        Clean();
        std::FILE* f = std::fopen(m_inf.c_str(), "wb");
        ASSERT_NE(f, nullptr) << m_inf;
        std::fwrite(kInf, 1, sizeof kInf - 1, f);
        std::fclose(f);
        m_written = true;
    }
    void TearDown() override {
        if (m_written) ::DeleteFileA(m_inf.c_str());
        Clean();
    }
    void Clean() {
        for (REGSAM view : Views()) {
            RemoveTree(HKEY_CLASSES_ROOT, kServerKey, view);
            RemoveTree(HKEY_LOCAL_MACHINE, kProbeKey, view);
        }
        RemoveTree(HKEY_CURRENT_USER, kProbeKey, 0);
    }
    static std::vector<REGSAM> Views() {
        if (!ql::RunsUnderWow64()) return {0};
        return {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    }

    std::string m_inf = WindowsFolder() + "\\INF\\msmsgs.inf";
    bool m_written = false;
};

TEST_F(MessengerRemoval, TheSystemsRunDll32RunsTheSectionInThe32BitViewAndTheTweakIsInEffect) {
    const bool wow64 = ql::RunsUnderWow64();
    // A 32-bit Messenger's registration; on 64-bit Windows a 64-bit view
    // copy beside it, which the removal must leave alone.
    PutServer(wow64 ? KEY_WOW64_32KEY : 0, "C:\\Program Files\\Messenger\\msmsgs.exe");
    if (wow64) PutServer(KEY_WOW64_64KEY, "C:\\Program Files\\Other\\server64.exe");
    NoWaitSystem system;
    ql::Platform p = ql::Win32Platform();
    p.system = &system;
    ql::ScopedPlatform scope(p);
    CTweakEngine engine;
    ASSERT_FALSE(engine.QueryTweak(15)) << "the registration put in is not seen";
    engine.ApplyTweak(15);
    EXPECT_EQ(system.sleeps, std::vector<std::uint32_t>{10000});
    // RunDll32 runs on in the background; its mark says when it is done.
    bool ran = false;
    for (int i = 0; i < 400 && !ran; ++i) {
        ran = KeyThere(HKEY_CURRENT_USER, kProbeKey, 0);
        if (!ran) ::Sleep(50);
    }
    ASSERT_TRUE(ran) << "RunDll32 did not run the section of " << m_inf;
    // Give advpack the rest of its section.
    for (int i = 0; i < 100 && !engine.QueryTweak(15); ++i) ::Sleep(50);
    EXPECT_TRUE(engine.QueryTweak(15)) << "Messenger's server is still registered where the query reads";
    EXPECT_TRUE(KeyThere(HKEY_LOCAL_MACHINE, kProbeKey, wow64 ? KEY_WOW64_32KEY : 0))
        << "the section did not run in the 32-bit view";
    if (wow64) {
        EXPECT_FALSE(KeyThere(HKEY_LOCAL_MACHINE, kProbeKey, KEY_WOW64_64KEY)) << "the section ran in the 64-bit view";
        EXPECT_TRUE(KeyThere(HKEY_CLASSES_ROOT, std::string(kServerKey) + "\\LocalServer32", KEY_WOW64_64KEY))
            << "the 64-bit view's registration went too";
    }
}

}  // namespace
