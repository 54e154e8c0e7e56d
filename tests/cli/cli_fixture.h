// The companion's commands against the in-memory platform: a probe over the
// in-memory services and registry, a console that keeps what was written,
// the platform's codes for failed service and program calls, and a system
// prepared like a Windows XP installation.
#pragma once
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/probe.h"
#include "cli/stderr_prompts.h"
#include "platform/memory/memory_platform.h"

namespace clitest {

class MemoryProbe : public qlcli::IProbe {
public:
    explicit MemoryProbe(ql::MemoryPlatform& p) : m_p(p) {}
    std::uint32_t ServiceState(const char* name) override;
    int SubkeyCount(ql::RegKey root, const char* path) override;

private:
    ql::MemoryPlatform& m_p;
};

class CaptureConsole : public qlcli::IConsole {
public:
    void Out(const std::string& text) override { out += text; }
    void Err(const std::string& text) override { err += text; }
    std::string out, err;
};

// Test labels: a few with umlauts as the string table has them, "label N"
// for the rest.
std::string TestLabel(int stringId);

struct Result {
    int code = -1;
    std::string out, err;
};

class CliFixture {
public:
    CliFixture();
    Result Run(const std::vector<std::string>& args);
    // Registry and services as text, for comparing whole states.
    std::string State() const;

    ql::MemoryPlatform mem;
    CaptureConsole console;
    qlcli::StderrPrompts prompts{console};
    MemoryProbe probe{mem};
    qlcli::CliEnv env;

private:
    long LastError();
    std::size_t m_startsSeen = 0;
};

// Keys, values and services as a Windows XP Professional installation has
// them before any tweak (Messenger installed, its start entry present, the
// Alexa extension key with its "Script" value, the services running on
// automatic start).
void PrepareXp(ql::MemoryPlatform& p);

// The lines of text that start with prefix, each without it.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

}  // namespace clitest
