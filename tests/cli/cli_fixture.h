// The companion's commands against the in-memory platform
// (platform/memory/memory_companion.h), the platform's codes for failed
// service and program calls, and a system prepared like a Windows XP
// installation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/cli_main.h"
#include "cli/stderr_prompts.h"
#include "platform/memory/memory_companion.h"

namespace qltest {

using ql::MemoryBackupKey;
using ql::MemoryProbe;
using CaptureConsole = ql::MemoryConsole;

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
    ~CliFixture();
    CliFixture(const CliFixture&) = delete;
    CliFixture& operator=(const CliFixture&) = delete;
    Result Run(const std::vector<std::string>& args);
    // Registry and services as text, for comparing whole states.
    std::string State() const;

    ql::MemoryPlatform mem;
    CaptureConsole console;
    qlcli::StderrPrompts prompts{console};
    MemoryProbe probe{mem};
    qlcli::StdioFiles files;
    MemoryBackupKey backupKey;
    // The records folder: a folder of the fixture's own on the host, as the
    // C library's files write there; removed with the fixture.
    ql::MemoryRecordsFolder records;
    // A file's text signed with this computer's key, as apply would have
    // written it: for tests of what undo checks after the signature.
    std::string Signed(const std::string& text);
    // Where the commands run; a test may move them to another computer or user.
    qlcli::Identity who{"TESTPC", "S-1-5-21-1004336348-1177238915-682003330-1003", "2026-12-18T19:04:05Z"};
    qlcli::CliEnv env;
    // What the rights check answers; the reason given when it says no.
    bool admin = true;
    std::string noRightsReason = "not a member of the Administrators group";

    // What the platform says about the call that just failed.
    ql::MemoryLastError lastError{mem};
};

// Where PrepareXp and PrepareXp64 are not the fresh XP (tests/engine/fresh_xp.h)
// laid out in the catalog's views, and why. A choice at a plain root holds for
// the 32-bit system, and for the 64-bit one in each view the catalog reads the
// place in; one at a root marked with a view is the 64-bit system's, there
// only, and goes before a plain one. A value with a text or number of its own
// or added, the fact's data copied into a view the catalog does not read, or
// left out (with its key where keyToo says so). The output tests name these.
struct OwnChoice {
    enum Data { Text, Number, AsFact, LeftOut };
    ql::RegKey root;
    const char* key;
    const char* name;
    Data data;
    const char* text;      // Text
    std::uint32_t number;  // Number: a DWORD
    bool keyToo;           // LeftOut
    const char* why;
};
const std::vector<OwnChoice>& PrepareXpChoices();
// The choice at (root, key, name): a plain root asks for the 32-bit system,
// a root marked with a view for the 64-bit one in that view.
const OwnChoice* PrepareXpChoiceFor(ql::RegKey root, const std::string& key, const std::string& name);

// Keys, values and services as a Windows XP Professional installation has
// them before any tweak, made from the fresh XP's facts and the choices
// above (Messenger installed, its start entry present, the Alexa extension
// key with its "Script" value, the services running on automatic start).
void PrepareXp(ql::MemoryPlatform& p);
// The same system as 64-bit Windows keeps it, for a 32-bit caller (the
// registry redirects): each fact in every view the catalog reads its place
// in (tests/engine/catalog_places.h), and the choices above: so Windows' own
// places in the 64-bit view, with stale copies in the 32-bit view that read
// as if the tweaks were applied there; Messenger and Office XP, 32-bit
// programs, registered in the 32-bit view only; the browser extension and
// the Windows folder in both. tests/cli/fixture_test.cpp holds it to that.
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
