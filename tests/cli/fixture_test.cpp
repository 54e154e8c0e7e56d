// The companion's in-memory Windows XP (PrepareXp) against the engine tests'
// fresh XP (tests/engine/fresh_xp.h): it holds every fact but those it names
// below as its own choice, and lays down nothing the facts do not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli/cli_fixture.h"
#include "tests/engine/fresh_xp.h"

namespace {

using namespace qltest;
using namespace qltest::xppath;

// Where PrepareXp is not a fresh XP, and why. The output tests name these.
struct OwnChoice {
    ql::RegKey root;
    const char* key;
    const char* name;
    const char* why;
};
const OwnChoice kOwnChoices[] = {
    {ql::kLocalMachine, kAlexa, "Script", "a script path of its own"},
    {ql::kLocalMachine, kAlexa, "ButtonText", "a second value, so that the key goes with more than one"},
    {ql::kCurrentUser, kInetSettings, "EnableNegotiate", "absent, which reads as not in effect as 1 does"},
    {ql::kLocalMachine, kOfficeInstall, "InstallCount", "Office XP is not installed"},
};

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool SameKey(ql::RegKey root, const std::string& key, const Fact& f) {
    return root == f.root && Lower(key) == Lower(f.key);
}

const OwnChoice* OwnChoiceFor(ql::RegKey root, const std::string& key, const std::string& name) {
    for (const OwnChoice& c : kOwnChoices) {
        if (root == c.root && Lower(key) == Lower(c.key) && Lower(name) == Lower(c.name)) return &c;
    }
    return nullptr;
}

struct Stored {
    ql::RegKey root;
    std::string key;
    std::string name;  // empty with isValue false: a key without subkeys
    bool isValue;
};

// Every value, and every key without subkeys, in the in-memory registry.
std::vector<Stored> Everything(ql::MemoryRegistry& reg) {
    std::vector<Stored> out;
    struct Item {
        ql::RegKey root;
        std::string path;
    };
    std::vector<Item> stack;
    for (ql::RegKey r : {ql::kClassesRoot, ql::kCurrentUser, ql::kLocalMachine, ql::kUsers}) stack.push_back({r, ""});
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        const std::vector<std::string> subkeys = reg.SubkeyNames(it.root, it.path);
        for (const std::string& s : subkeys) stack.push_back({it.root, it.path.empty() ? s : it.path + "\\" + s});
        if (it.path.empty()) continue;
        if (subkeys.empty()) out.push_back({it.root, it.path, "", false});
        ql::RegKey h = 0;
        if (reg.OpenKey(it.root, it.path.c_str(), ql::kKeyRead, &h) != ql::kErrorSuccess) continue;
        for (std::uint32_t i = 0;; ++i) {
            char name[256];
            std::uint8_t data[1024];
            std::uint32_t nameSize = sizeof name, type = 0, dataSize = sizeof data;
            if (reg.EnumValue(h, i, name, &nameSize, &type, data, &dataSize) != ql::kErrorSuccess) break;
            out.push_back({it.root, it.path, std::string(name, nameSize), true});
        }
        reg.CloseKey(h);
    }
    return out;
}

TEST(CliFixture, PrepareXpHoldsTheFreshXpButForItsOwnChoices) {
    ql::MemoryPlatform p;
    PrepareXp(p);
    for (const Fact& f : FreshXpRegistry()) {
        const std::string found = CheckFact(p.registry, f);
        if (const OwnChoice* c = OwnChoiceFor(f.root, f.key, f.name)) {
            // A choice that no longer differs is no choice: its row goes.
            EXPECT_NE("", found) << Describe(f) << " is said to differ: " << c->why;
        } else {
            EXPECT_EQ("", found);
        }
    }
    // The fresh XP's services, but Universal Plug and Play, which starts on
    // demand and is not running.
    for (const char* name : kServiceNames) {
        const ql::MemoryServices::Service* s = p.services.Find(name);
        ASSERT_NE(nullptr, s) << name;
        const bool upnp = std::string(name) == "upnphost";
        EXPECT_EQ(upnp ? ql::kServiceDemandStart : ql::kServiceAutoStart, s->startType) << name;
        EXPECT_EQ(!upnp, s->running) << name;
    }
}

TEST(CliFixture, PrepareXpLaysDownNothingTheFactsDoNotName) {
    ql::MemoryPlatform p;
    PrepareXp(p);
    const std::vector<Stored> stored = Everything(p.registry);
    ASSERT_FALSE(stored.empty());
    for (const Stored& s : stored) {
        bool named = s.isValue && OwnChoiceFor(s.root, s.key, s.name) != nullptr;
        for (const Fact& f : FreshXpRegistry()) {
            if (!SameKey(s.root, s.key, f)) continue;
            if (s.isValue && f.kind == Fact::Value && Lower(s.name) == Lower(f.name)) named = true;
            if (!s.isValue && (f.kind == Fact::Key || f.kind == Fact::Value)) named = true;
        }
        EXPECT_TRUE(named) << (s.isValue ? "value " : "key ") << s.root << "\\" << s.key << " [" << s.name << "]";
    }
}

}  // namespace
