#include "tests/system/planting.h"

#include <tlhelp32.h>

#include <cstring>

namespace qltest::planting {

const char* const kPrograms[] = {"net.exe", "net.com", "RunDll32.exe", nullptr};
const char* const kLibraries[] = {"riched20.dll", "comctl32.dll", "shell32.dll", "user32.dll", "gdi32.dll",
                                  "uxtheme.dll",  "msimg32.dll",  "usp10.dll",   "imm32.dll", nullptr};

// A batch file runs through the command interpreter, not as an image.
const char kBatch[] = "@echo %* > \"%~f0.note\"\r\n";

std::string WinePath(const char* unixPath) {
    std::string p = std::string("Z:") + unixPath;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return p;
}

std::string FreshFolder(const char* name) {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + name;
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

std::string OwnFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.rfind('\\'));
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Plant::Plant(std::string folder) : m_folder(std::move(folder)) {
    auto copy = [this](const char* from, const char* name) {
        const std::string to = m_folder + "\\" + name;
        m_files.push_back(to);
        if (!CopyFileA(WinePath(from).c_str(), to.c_str(), FALSE)) m_complete = false;
    };
    for (const char* const* p = kPrograms; *p; ++p) copy(QL_PLANTED_PROGRAM, *p);
    for (const char* const* l = kLibraries; *l; ++l) copy(QL_PLANTED_LIBRARY, *l);
    const std::string batch = m_folder + "\\net.bat";
    m_files.push_back(batch);
    HANDLE h = CreateFileA(batch.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, kBatch, sizeof kBatch - 1, &written, nullptr)) {
        m_complete = false;
    }
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
}

Plant::~Plant() {
    for (const auto& f : m_files) {
        DeleteFileA((f + ".note").c_str());
        DeleteFileA(f.c_str());
    }
}

std::vector<std::string> Plant::Notes() const {
    std::vector<std::string> notes;
    for (const auto& f : m_files) {
        if (Exists(f + ".note")) notes.push_back(f + ".note");
    }
    return notes;
}

NativeFirst::NativeFirst(const std::string& program, const char* const* names, std::size_t count)
    : m_app("Software\\Wine\\AppDefaults\\" + program) {
    HKEY key = nullptr;
    const std::string path = m_app + "\\DllOverrides";
    ok = ::RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
         ERROR_SUCCESS;
    for (std::size_t i = 0; ok && i < count; ++i) {
        const std::string name(names[i], std::strlen(names[i]) - 4);  // without ".dll"
        static const char kOrder[] = "native,builtin";
        ok = ::RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kOrder), sizeof kOrder) ==
             ERROR_SUCCESS;
    }
    if (key) ::RegCloseKey(key);
}

NativeFirst::~NativeFirst() {
    ::RegDeleteKeyA(HKEY_CURRENT_USER, (m_app + "\\DllOverrides").c_str());
    ::RegDeleteKeyA(HKEY_CURRENT_USER, m_app.c_str());
}

bool WaitForFile(const std::string& path, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (!Exists(path)) {
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(20);
    }
    return true;
}

std::string ReadText(const std::string& path) {
    // The writer may still hold the file: try for a moment.
    for (int i = 0; i < 100; ++i) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            char buf[2048] = {};
            DWORD read = 0;
            ReadFile(h, buf, sizeof buf - 1, &read, nullptr);
            CloseHandle(h);
            return std::string(buf, read);
        }
        Sleep(20);
    }
    return std::string();
}

bool SameFile(const std::string& a, const std::string& b) { return lstrcmpiA(a.c_str(), b.c_str()) == 0; }

std::vector<std::string> ModulePaths(DWORD processId) {
    std::vector<std::string> paths;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId);
    if (snap == INVALID_HANDLE_VALUE) return paths;
    MODULEENTRY32 m = {};
    m.dwSize = sizeof m;
    for (BOOL ok = Module32First(snap, &m); ok; ok = Module32Next(snap, &m)) paths.push_back(m.szExePath);
    CloseHandle(snap);
    return paths;
}

std::string ModuleNamed(const std::vector<std::string>& paths, const char* name) {
    for (const auto& p : paths) {
        const auto slash = p.find_last_of("\\/");
        const std::string file = slash == std::string::npos ? p : p.substr(slash + 1);
        if (lstrcmpiA(file.c_str(), name) == 0) return p;
    }
    return std::string();
}

}  // namespace qltest::planting
