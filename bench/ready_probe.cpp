// ready_probe.exe "WINDOW TITLE" PROGRAM [ARGUMENTS...]
// Starts the program and watches from outside for its top-level window with
// that title to become visible, polling every millisecond. Prints, in
// milliseconds from just before CreateProcess, when a window of that title
// was first found and when it became visible, then the process's peak
// working set, and closes the window with WM_CLOSE.
//   ready_ms=123.456 found_ms=120.001 peak_ws=12345678 exit=0
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr double kTimeoutMs = 30000.0;
constexpr DWORD kExitWaitMs = 10000;

double Elapsed(const LARGE_INTEGER& start, const LARGE_INTEGER& frequency) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

std::string Quoted(const char* arg) {
    std::string s = "\"";
    s += arg;
    s += "\"";
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ready_probe \"TITLE\" PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    const char* title = argv[1];
    std::string command = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i) command += " " + Quoted(argv[i]);

    // A window of that title left over from another run would end the poll
    // at once.
    if (FindWindowA(nullptr, title)) {
        std::printf("error: a window \"%s\" is already open\n", title);
        return 1;
    }
    // Millisecond sleeps instead of the default timer granularity.
    timeBeginPeriod(1);

    LARGE_INTEGER frequency, start;
    QueryPerformanceFrequency(&frequency);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi)) {
        std::printf("error: cannot start %s (%lu)\n", argv[2], GetLastError());
        return 1;
    }

    double found = -1.0, ready = -1.0;
    HWND window = nullptr;
    for (;;) {
        window = FindWindowA(nullptr, title);
        if (window) {
            if (found < 0) found = Elapsed(start, frequency);
            if (IsWindowVisible(window)) {
                ready = Elapsed(start, frequency);
                break;
            }
        }
        if (WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0) break;
        if (Elapsed(start, frequency) > kTimeoutMs) break;
        Sleep(1);
    }

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    const bool haveCounters = GetProcessMemoryInfo(pi.hProcess, &counters, sizeof counters) != 0;

    if (window) PostMessageA(window, WM_CLOSE, 0, 0);
    DWORD exitCode = 0;
    if (WaitForSingleObject(pi.hProcess, kExitWaitMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, kExitWaitMs);
    }
    GetExitCodeProcess(pi.hProcess, &exitCode);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    timeEndPeriod(1);

    if (ready < 0) {
        std::printf("error: the window \"%s\" did not become visible (exit %lu)\n", title,
                    exitCode);
        return 1;
    }
    std::printf("ready_ms=%.3f found_ms=%.3f peak_ws=%lu exit=%lu\n", ready, found,
                haveCounters ? static_cast<unsigned long>(counters.PeakWorkingSetSize) : 0ul,
                exitCode);
    return 0;
}
