#include "platform/win32/program_start.h"

#include <windows.h>

#include "platform/system.h"

namespace ql {

std::vector<wchar_t> WideFromAnsi(const char* text) {
    if (!text) text = "";
    const int n = ::MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::vector<wchar_t> wide(n > 0 ? static_cast<std::size_t>(n) : 1u, L'\0');
    if (n > 0) ::MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return wide;
}

bool IsFullProgramPath(const wchar_t* path) {
    if (!path) return false;
    for (const wchar_t* p = path; *p; ++p) {
        // A quote would end the quoted program name early on the command line.
        if (*p == L'"') return false;
    }
    const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                       path[1] == L':' && path[2] == L'\\';
    const bool share = path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\0';
    return drive || share;
}

bool StartFullPath(const wchar_t* program, const wchar_t* arguments, const wchar_t* directory, int show) {
    if (!IsFullProgramPath(program)) return false;
    // The program's own name comes first and quoted, so that a blank in its
    // path cannot make a shorter path the program.
    std::vector<wchar_t> line;
    line.push_back(L'"');
    for (const wchar_t* p = program; *p; ++p) line.push_back(*p);
    line.push_back(L'"');
    if (arguments && *arguments) {
        if (*arguments != L' ' && *arguments != L'\t') line.push_back(L' ');
        for (const wchar_t* p = arguments; *p; ++p) line.push_back(*p);
    }
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION started = {};
    // As the shell starts a console program: in a console of its own (hidden
    // with the rest), not in the companion's.
    const BOOL ok = ::CreateProcessW(program, line.data(), nullptr, nullptr, FALSE,
                                     CREATE_NEW_CONSOLE | CREATE_DEFAULT_ERROR_MODE, nullptr,
                                     directory && *directory ? directory : nullptr, &startup, &started);
    if (!ok) return false;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

bool StartRecorded(const StartRecord& record) {
    const std::vector<wchar_t> program = WideFromAnsi(record.lpFile);
    const std::vector<wchar_t> arguments = WideFromAnsi(record.lpParameters);
    const std::vector<wchar_t> directory = WideFromAnsi(record.lpDirectory);
    return StartFullPath(program.data(), arguments.data(), directory.data(), record.nShow);
}

}  // namespace ql
