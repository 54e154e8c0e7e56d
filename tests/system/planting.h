// Planting stand-ins (see planted.cmake) and reading the notes they leave.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qltest::planting {

// The system programs and libraries a bare name would find in a folder of
// the attacker's choosing before the system folder.
extern const char* const kPrograms[];   // net.exe, net.com, RunDll32.exe
// riched20, comctl32, shell32, user32, gdi32, and those the system loads by
// name for the dialog: uxtheme, msimg32, usp10, imm32 (.dll)
extern const char* const kLibraries[];

std::string WinePath(const char* unixPath);
// A fresh, empty folder under the temporary folder.
std::string FreshFolder(const char* name);
// The folder of this test program, without a trailing backslash.
std::string OwnFolder();

// Puts every stand-in into a folder (programs, net.bat, libraries) and takes
// them and their notes away again.
class Plant {
public:
    explicit Plant(std::string folder);
    ~Plant();
    Plant(const Plant&) = delete;
    Plant& operator=(const Plant&) = delete;
    bool Complete() const { return m_complete; }
    // The notes that stand-ins in this folder have left.
    std::vector<std::string> Notes() const;

private:
    std::string m_folder;
    std::vector<std::string> m_files;
    bool m_complete = true;
};

// Wine reads a process's load order from the prefix's registry, per program
// name (a WINEDLLOVERRIDES changed in our environment does not reach a
// child): the given libraries native first, as Windows loads a library that
// is not a known one, for that program name alone while this lives.
class NativeFirst {
public:
    NativeFirst(const std::string& program, const char* const* names, std::size_t count);
    ~NativeFirst();
    NativeFirst(const NativeFirst&) = delete;
    NativeFirst& operator=(const NativeFirst&) = delete;
    bool ok = false;

private:
    std::string m_app;
};

bool Exists(const std::string& path);
// Polls for a file, up to the given time.
bool WaitForFile(const std::string& path, DWORD milliseconds);
std::string ReadText(const std::string& path);
bool SameFile(const std::string& a, const std::string& b);  // by name, case-insensitive

// The full paths of the modules a running process has loaded.
std::vector<std::string> ModulePaths(DWORD processId);
// The one of them whose file name is name (case-insensitive), or empty.
std::string ModuleNamed(const std::vector<std::string>& paths, const char* name);

}  // namespace qltest::planting
