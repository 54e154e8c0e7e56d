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
RunResult RunCli(const std::vector<std::string>& args);
// Any command line (UTF-8, or the ANSI code page); the program is found the
// usual way. stdoutPath, when given, is opened as the child's standard output
// instead of a temporary file (a device such as Z:\dev\full); token, when
// given, is the token the child runs with.
RunResult RunCommand(const std::string& commandLine, const char* stdoutPath = nullptr, void* token = nullptr);
std::string CliCommandLine(const std::vector<std::string>& args);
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
