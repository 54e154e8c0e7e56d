#include "tests/cli/wine_process.h"

#include <windows.h>

#include <cstdio>

#ifndef QL_CLI_PATH
#error "QL_CLI_PATH must name the built quietlynx-cli.exe"
#endif

namespace qltest {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = nullptr) : m_h(h) {}
    ~Handle() {
        if (m_h && m_h != INVALID_HANDLE_VALUE) CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h;
};

HANDLE InheritableFile(const std::string& path) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
}

std::string Quote(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    return "\"" + arg + "\"";
}

// Starts the command line with the given standard handles and waits for it:
// the exit code in r->code, or the reason it did not run in r->err.
void Launch(const std::string& commandLine, HANDLE out, HANDLE err, HANDLE token, DWORD flags, RunResult* r) {
    // UTF-8 where it is, so that a test can pass any name; the ANSI code
    // page otherwise.
    const int n = static_cast<int>(commandLine.size());
    UINT codePage = CP_UTF8;
    int wide = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, commandLine.data(), n, nullptr, 0);
    if (wide <= 0) {
        codePage = CP_ACP;
        wide = MultiByteToWideChar(codePage, 0, commandLine.data(), n, nullptr, 0);
    }
    std::vector<wchar_t> line(static_cast<std::size_t>(wide) + 1, L'\0');
    MultiByteToWideChar(codePage, 0, commandLine.data(), n, line.data(), wide);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    const BOOL started = token ? CreateProcessAsUserW(token, nullptr, line.data(), nullptr, nullptr, TRUE, flags,
                                                      nullptr, nullptr, &si, &pi)
                               : CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                                                &si, &pi);
    if (!started) {
        r->err = "CreateProcess failed: " + std::to_string(GetLastError());
        return;
    }
    Handle process(pi.hProcess), thread(pi.hThread);
    if (WaitForSingleObject(pi.hProcess, 120000) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        r->err = "timed out";
        return;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r->code = code;
}

}  // namespace

std::string CliPath() {
    std::string p = QL_CLI_PATH;
    // The build knows the program by its host path; Wine's Z: is the host's root.
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return p;
}

NoFileRedirection::NoFileRedirection() {
    using Disable = BOOL(WINAPI*)(PVOID*);
    const auto disable = reinterpret_cast<Disable>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64DisableWow64FsRedirection")));
    if (disable) m_off = disable(&m_old) != FALSE;
}

NoFileRedirection::~NoFileRedirection() {
    using Revert = BOOL(WINAPI*)(PVOID);
    const auto revert = reinterpret_cast<Revert>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "Wow64RevertWow64FsRedirection")));
    if (m_off && revert) revert(m_old);
}

std::string SystemRegedit() {
    char folder[MAX_PATH] = {};
    const UINT n = GetWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder, n < MAX_PATH ? n : 0) + "\\regedit.exe";
}

RunResult ImportWithRegedit(const std::string& regFile) {
    NoFileRedirection off;
    return RunCommand("\"" + SystemRegedit() + "\" /s \"" + regFile + "\"");
}

TempPath::TempPath(const char* suffix) {
    static int n = 0;
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    m_path = std::string(dir) + "qlcli_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n) + suffix;
    DeleteFileA(m_path.c_str());
}

TempPath::~TempPath() { DeleteFileA(m_path.c_str()); }

std::string ReadFileBytes(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
    }
    return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

RunResult RunCommand(const std::string& commandLine, const char* stdoutPath, void* token) {
    RunResult r;
    TempPath outPath(".out"), errPath(".err");
    {
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        Handle out(stdoutPath ? CreateFileA(stdoutPath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                            OPEN_EXISTING, 0, nullptr)
                              : InheritableFile(outPath.Get()));
        Handle err(InheritableFile(errPath.Get()));
        Launch(commandLine, out.Get(), err.Get(), static_cast<HANDLE>(token), CREATE_NO_WINDOW, &r);
        if (!r.err.empty()) return r;
    }
    if (!stdoutPath) r.out = ReadFileBytes(outPath.Get());
    r.err = ReadFileBytes(errPath.Get());
    return r;
}

RunResult RunOnHandles(const std::string& commandLine, void* out, void* err) {
    RunResult r;
    // No CREATE_NO_WINDOW: the child shares this process's console.
    Launch(commandLine, static_cast<HANDLE>(out), static_cast<HANDLE>(err), nullptr, 0, &r);
    return r;
}

std::string CliCommandLine(const std::vector<std::string>& args) {
    std::string line = Quote(CliPath());
    for (const std::string& a : args) line += " " + Quote(a);
    return line;
}

RunResult RunCliWithRestorePoint(const std::vector<std::string>& args) { return RunCommand(CliCommandLine(args)); }

RunResult RunCli(const std::vector<std::string>& args) {
    if (args.empty() || (args[0] != "apply" && args[0] != "undo" && args[0] != "restore")) {
        return RunCliWithRestorePoint(args);
    }
    std::vector<std::string> withNone = args;
    withNone.insert(withNone.begin() + 1, "--no-restore-point");
    return RunCliWithRestorePoint(withNone);
}

}  // namespace qltest
