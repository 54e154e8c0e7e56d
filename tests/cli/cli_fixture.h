// The companion's commands against the in-memory platform: a probe over the
// in-memory services and registry, a console that keeps what was written,
// the platform's codes for failed service and program calls, and a system
// prepared like a Windows XP installation.
#pragma once
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "platform/probe.h"
#include "cli/stderr_prompts.h"
#include "platform/memory/memory_state_probe.h"
#include "platform/memory/memory_platform.h"

namespace qltest {

class MemoryProbe : public qlcli::IProbe {
public:
    explicit MemoryProbe(ql::MemoryPlatform& p) : m_p(p), m_state(&p.registry, &p.services) {}
    std::uint32_t ServiceState(const char* name) override { return m_state.ServiceState(name); }
    int SubkeyCount(ql::RegKey root, const char* path) override { return m_state.SubkeyCount(root, path); }
    long ServiceConfigError(const char* name) override;

private:
    ql::MemoryPlatform& m_p;
    ql::MemoryStateProbe m_state;
};

// Keeps what was written; documents land in out as they are. failOut makes
// every write to standard output fail with that code, as a full disk does.
class CaptureConsole : public qlcli::IConsole {
public:
    void Out(const std::string& text) override { Write(text); }
    void Err(const std::string& text) override { err += text; }
    void OutDocument(const std::string& text, qlcli::Document) override { Write(text); }
    long OutFailure() const override { return m_failure; }
    void Reset() {
        out.clear();
        err.clear();
        m_failure = 0;
    }
    std::string out, err;
    long failOut = 0;

private:
    void Write(const std::string& text) {
        if (failOut != 0) m_failure = failOut;
        if (m_failure == 0) out += text;
    }
    long m_failure = 0;
};

// A backup key held in memory: made on first use as the real one is, or
// refused with a reason, as a test sets it.
class MemoryBackupKey : public qlcli::IBackupKey {
public:
    bool Get(bool create, std::string* key, std::string* why) override;
    std::string key;            // empty: none made yet
    std::string refusal;        // when set, every Get fails with it
    int made = 0;               // how often a key was made
};

// Test labels: a few with umlauts (UTF-8, as the string table's text arrives),
// "label N" for the rest.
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
    qlcli::NarrowExactRegistry exact{mem.registry};
    qlcli::StdioFiles files;
    MemoryBackupKey backupKey;
    // A file's text signed with this computer's key, as apply would have
    // written it: for tests of what undo checks after the signature.
    std::string Signed(const std::string& text);
    // Where the commands run; a test may move them to another computer or user.
    qlcli::Identity who{"TESTPC", "S-1-5-21-1004336348-1177238915-682003330-1003", "2026-12-18T19:04:05Z"};
    qlcli::CliEnv env;
    // What the rights check answers; the reason given when it says no.
    bool admin = true;
    std::string noRightsReason = "not a member of the Administrators group";

private:
    long LastError();
    std::size_t m_startsSeen = 0;
};

// Keys, values and services as a Windows XP Professional installation has
// them before any tweak (Messenger installed, its start entry present, the
// Alexa extension key with its "Script" value, the services running on
// automatic start).
void PrepareXp(ql::MemoryPlatform& p);
// The same system as 64-bit Windows keeps it, for a 32-bit caller (the
// registry redirects): Windows' own places in the 64-bit view, with stale
// copies in the 32-bit view that read as if the tweaks were applied there;
// Messenger and Office XP, 32-bit programs, registered in the 32-bit view
// only; the browser extension and the Windows folder in both.
void PrepareXp64(ql::MemoryPlatform& p);
// Removes a key and everything below it, as stored.
void RemoveTree(ql::MemoryRegistry& r, ql::RegKey root, const std::string& path);

// The lines of text that start with prefix, each without it.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

// A system in a random state around everything the catalog touches: keys
// there or not, values absent or of any type, chains partly made, the Alexa
// key with values or a subkey, services missing, on any start type, running
// or not. Never a refusal: every state it makes can be put back.
void PrepareRandom(ql::MemoryPlatform& p, unsigned seed);

// The registry dump with keys and values in a fixed order, so that two
// states compare equal whatever order things were created in.
std::string CanonicalRegistry(const std::string& dump);

// The ids the command line accepts, in catalog order.
std::vector<TweakId> AcceptedIds();

}  // namespace qltest
