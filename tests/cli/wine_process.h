// Runs the built quietlynx-cli.exe (and the platform's reg.exe) as a child
// process, with standard output and error caught in temporary files, or on
// handles the test holds.
#pragma once
#include <string>
#include <vector>

namespace qltest {

struct RunResult {
    unsigned long code = 0xFFFFFFFF;
    std::string out, err;
};

// The exe the build made, as a Windows path.
std::string CliPath();
// The changing commands run with --no-restore-point, so that the tables see
// their changes alone; RunCliWithRestorePoint leaves it to the system.
RunResult RunCli(const std::vector<std::string>& args);
RunResult RunCliWithRestorePoint(const std::vector<std::string>& args);
// Any command line (UTF-8, or the ANSI code page); the program is found the
// usual way. stdoutPath, when given, is opened as the child's standard output
// instead of a temporary file (a device such as Z:\dev\full); token, when
// given, is the token the child runs with.
RunResult RunCommand(const std::string& commandLine, const char* stdoutPath = nullptr, void* token = nullptr);
std::string CliCommandLine(const std::vector<std::string>& args);
// The system's regedit imports a registry file silently (/s): the one in the
// Windows folder, 64-bit on 64-bit Windows, as an administrator starts it (a
// bare name would find SysWOW64's 32-bit copy first). Windows does not
// redirect the Windows folder; Wine 8 gives a 32-bit process SysWOW64's
// regedit for it too, so the file-system redirection is off while it starts.
RunResult ImportWithRegedit(const std::string& regFile);
// That regedit's full path.
std::string SystemRegedit();

// Turns the file-system redirection of WOW64 off for its lifetime, where
// there is one (the calls are looked up: 32-bit Windows has none).
class NoFileRedirection {
public:
    NoFileRedirection();
    ~NoFileRedirection();
    NoFileRedirection(const NoFileRedirection&) = delete;
    NoFileRedirection& operator=(const NoFileRedirection&) = delete;

private:
    void* m_old = nullptr;
    bool m_off = false;
};
// The command line in this process's console, with the given handles (a
// console screen buffer, say) as its standard output and error; out and err
// of the result stay empty.
RunResult RunOnHandles(const std::string& commandLine, void* out, void* err);

// A unique file name in the temporary folder; the file is removed at the end.
class TempPath {
public:
    explicit TempPath(const char* suffix);
    ~TempPath();
    const std::string& Get() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace qltest
