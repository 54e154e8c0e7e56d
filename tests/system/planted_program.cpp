// A stand-in for a system program: writes into a note beside itself
// ("<its own path>.note") its command line, its working directory, the
// show state it was started with (-1 when none was given) and the program
// file name of the process that started it, a line each, and ends.
#include <windows.h>
#include <tlhelp32.h>

namespace {

void ParentName(char* name, int size) {
    lstrcpynA(name, "?", size);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 e = {};
    e.dwSize = sizeof e;
    DWORD parent = 0;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e)) {
        if (e.th32ProcessID == GetCurrentProcessId()) parent = e.th32ParentProcessID;
    }
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok && parent; ok = Process32Next(snap, &e)) {
        if (e.th32ProcessID == parent) lstrcpynA(name, e.szExeFile, size);
    }
    CloseHandle(snap);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH + 8] = {};
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 1;
    lstrcatA(path, ".note");
    // The whole note in one write: a reader may look as soon as it exists.
    static char text[4096];
    const char* line = GetCommandLineA();
    if (lstrlenA(line) > 3000) return 1;
    char directory[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, directory);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    const int show = (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : -1;
    char parent[MAX_PATH] = {};
    ParentName(parent, MAX_PATH);
    wsprintfA(text, "%s\r\n%s\r\n%d\r\n%s", line, directory, show, parent);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    WriteFile(h, text, lstrlenA(text), &written, nullptr);
    CloseHandle(h);
    return 0;
}
