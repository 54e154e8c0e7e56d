// A Windows XP system as it is after a default installation, as far as the
// tweaks look at it, described as registry facts that can be laid down in
// (and checked against) any IRegistry: the in-memory store or the real one.
#pragma once
#include "tests/support/wine_prefix_keeps.h"
#include "tests/support/xp_paths.h"
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"

namespace qltest {

struct Fact {
    enum Kind { Key, Value, NoValue, NoKey };
    Kind kind;
    ql::RegKey root;
    std::string key;
    std::string name;  // Value, NoValue
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> DwordBytes(std::uint32_t v);
// The text with its terminating zero.
std::vector<std::uint8_t> TextBytes(const std::string& text);

Fact KeyFact(ql::RegKey root, const std::string& key);
Fact NoKeyFact(ql::RegKey root, const std::string& key);
Fact ValueFact(ql::RegKey root, const std::string& key, const std::string& name,
               std::uint32_t type, std::vector<std::uint8_t> bytes);
Fact DwordFact(ql::RegKey root, const std::string& key, const std::string& name, std::uint32_t v);
Fact TextFact(ql::RegKey root, const std::string& key, const std::string& name,
              const std::string& text);
Fact NoValueFact(ql::RegKey root, const std::string& key, const std::string& name);

// Lays the facts down in order. NoKey removes a key without subkeys only;
// the real registry's helper removes whole trees itself.
void ApplyFacts(ql::IRegistry& reg, const std::vector<Fact>& facts);
// Empty when the fact holds, else what was found instead.
std::string CheckFact(ql::IRegistry& reg, const Fact& fact);
std::string Describe(const Fact& fact);

// Key paths the fixture and the tests share, spelt as the catalog spells them.
namespace path = ::qltest::xppath;

extern const char* const kOfficeValues[4];
extern const char kMessengerPath[];
extern const char kSupportAccount[];
extern const char* const kServiceNames[5];

// The registry of a fresh XP installation: the keys and values above with
// their default data, and explicit absences of everything a tweak adds.
const std::vector<Fact>& FreshXpRegistry();

// What a Wine prefix has of its own at a key or value fact
// (tests/support/wine_prefix_keeps.h); null there otherwise and for every
// absence, which the prefix's fixtures always lay.
const PrefixKeeps* KeptByWinePrefix(const Fact& fact);

// Compares a REGEDIT4 text (scripts/xp-defaults.reg) with the facts: every
// key and value it lays down must be a fact of a fresh XP, and every key and
// value fact must be laid down or named on a line ";- [ROOT\key]" or
// ";- [ROOT\key] "name"=data" as one it leaves to the prefix: named there
// exactly where keptByThePrefix says so. Absences (NoKey, NoValue) must not be
// laid down. Returns the disagreements.
std::vector<std::string> CompareDefaultsFile(const std::string& regText, const std::vector<Fact>& facts,
                                             const std::function<bool(const Fact&)>& keptByThePrefix);

// Fresh XP in the in-memory platform: registry, the five services set to
// start automatically and running, Professional edition, the support account
// present. The logs are cleared afterwards.
void InstallFreshXp(ql::MemoryPlatform& p);
// The same into separate stand-ins (for tests that wrap them).
void InstallFreshXpInto(ql::MemoryRegistry& registry, ql::MemoryServices& services, ql::MemorySystem& system);
// Lets the two system programs do their work when the engine starts them:
// the Messenger removal deletes Messenger's program registration, "net"
// deletes the support account.
void PlayPrograms(ql::MemoryPlatform& p);

}  // namespace qltest
