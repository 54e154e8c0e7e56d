// The companion's in-memory Windows XP (PrepareXp) and its 64-bit form
// (PrepareXp64) against the engine tests' fresh XP (tests/engine/fresh_xp.h):
// each holds every fact, the 64-bit one in every view the catalog reads it
// in, but where one of its own choices (PrepareXpChoices) says otherwise, and
// lays down nothing the facts and the choices do not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/wow64_keys.h"
#include "tests/cli/cli_fixture.h"
#include "tests/engine/catalog_places.h"
#include "tests/engine/fresh_xp.h"

namespace {

using namespace qltest;
using namespace qltest::xppath;

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool SameKey(ql::RegKey root, const std::string& key, const Fact& f) {
    return root == f.root && Lower(key) == Lower(f.key);
}

struct Stored {
    ql::RegKey root;
    std::string key;
    std::string name;  // empty with isValue false: a key without subkeys
    bool isValue;
};

// Every value, and every key without subkeys, in the in-memory registry (as
// stored: a 64-bit system's 32-bit copies under their Wow6432Node path).
std::vector<Stored> Everything(ql::MemoryRegistry& reg) {
    const bool wow64 = reg.Wow64();
    reg.SetWow64(false);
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
    reg.SetWow64(wow64);
    return out;
}

TEST(CliFixture, PrepareXpHoldsTheFreshXpButForItsOwnChoices) {
    ql::MemoryPlatform p;
    PrepareXp(p);
    for (const Fact& f : FreshXpRegistry()) {
        const std::string found = CheckFact(p.registry, f);
        if (const OwnChoice* c = PrepareXpChoiceFor(f.root, f.key, f.name)) {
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
        bool named = s.isValue && PrepareXpChoiceFor(s.root, s.key, s.name) != nullptr;
        for (const Fact& f : FreshXpRegistry()) {
            if (!SameKey(s.root, s.key, f)) continue;
            if (s.isValue && f.kind == Fact::Value && Lower(s.name) == Lower(f.name)) named = true;
            if (!s.isValue && (f.kind == Fact::Key || f.kind == Fact::Value)) named = true;
        }
        EXPECT_TRUE(named) << (s.isValue ? "value " : "key ") << s.root << "\\" << s.key << " [" << s.name << "]";
    }
}

// The 64-bit system: where a root reached in a view keeps key, as stored.
std::string StoredAt(ql::RegKey root, const std::string& key) {
    return ql::ViewOf(root) == ql::RegView::Bits64 ? key : ql::Wow64Path32(ql::PlainRoot(root), key);
}

bool SamePlace(ql::RegKey a, const std::string& keyA, ql::RegKey b, const std::string& keyB) {
    return ql::PlainRoot(a) == ql::PlainRoot(b) && Lower(StoredAt(a, keyA)) == Lower(StoredAt(b, keyB));
}

// Each fact at each root the catalog reads its place through.
std::vector<Fact> FactsInTheirViews() {
    std::vector<Fact> out;
    for (const Fact& f : FreshXpRegistry()) {
        for (ql::RegKey root : CatalogRoots(f.root, f.key)) {
            Fact placed = f;
            placed.root = root;
            out.push_back(placed);
        }
    }
    return out;
}

bool ReadThere(ql::RegKey root, const std::string& key) {
    for (ql::RegKey read : CatalogRoots(root, key)) {
        if (SamePlace(read, key, root, key)) return true;
    }
    return false;
}

// Each choice at each root it holds at on the 64-bit system: one marked with
// a view there; a plain one in each view the catalog reads it in, but where
// one marked with that view goes before it.
struct PlacedChoice {
    ql::RegKey root;
    const OwnChoice* choice;
};
std::vector<PlacedChoice> ChoicesOf64() {
    std::vector<PlacedChoice> out;
    for (const OwnChoice& c : PrepareXpChoices()) {
        if (c.root != ql::PlainRoot(c.root)) {
            out.push_back({c.root, &c});
            continue;
        }
        for (ql::RegKey root : CatalogRoots(c.root, c.key)) {
            if (PrepareXpChoiceFor(root, c.key, c.name) == &c) out.push_back({root, &c});
        }
    }
    return out;
}

// What a choice says is stored at root.
Fact ChoiceAsFact(ql::RegKey root, const OwnChoice& c) {
    switch (c.data) {
        case OwnChoice::Text: return TextFact(root, c.key, c.name, c.text);
        case OwnChoice::Number: return DwordFact(root, c.key, c.name, c.number);
        case OwnChoice::LeftOut: return c.keyToo ? NoKeyFact(root, c.key) : NoValueFact(root, c.key, c.name);
        case OwnChoice::AsFact: break;
    }
    for (const Fact& f : FreshXpRegistry()) {
        if (f.kind == Fact::Value && f.root == ql::PlainRoot(root) && Lower(f.key) == Lower(c.key) &&
            Lower(f.name) == Lower(c.name)) {
            Fact copy = f;
            copy.root = root;
            return copy;
        }
    }
    ADD_FAILURE() << c.key << " [" << c.name << "]: a copy of no fact";
    return NoValueFact(root, c.key, c.name);
}

TEST(CliFixture, PrepareXp64HoldsTheFreshXpInTheCatalogsViewsButForItsOwnChoices) {
    ql::MemoryPlatform p;
    PrepareXp64(p);
    ASSERT_TRUE(p.registry.Wow64());
    for (const Fact& f : FactsInTheirViews()) {
        const std::string found = CheckFact(p.registry, f);
        const OwnChoice* c =
            f.kind == Fact::Value || f.kind == Fact::NoValue ? PrepareXpChoiceFor(f.root, f.key, f.name) : nullptr;
        if (c) {
            EXPECT_NE("", found) << Describe(f) << " in view " << static_cast<unsigned>(ql::ViewOf(f.root))
                                 << " is said to differ: " << c->why;
        } else {
            EXPECT_EQ("", found) << "in view " << static_cast<unsigned>(ql::ViewOf(f.root));
        }
    }
    // Each choice holds where it is made; a copy of a fact's data only in a
    // view the catalog does not read there.
    for (const PlacedChoice& pc : ChoicesOf64()) {
        const OwnChoice& c = *pc.choice;
        SCOPED_TRACE(std::string(c.key) + " [" + c.name + "] in view " +
                     std::to_string(static_cast<unsigned>(ql::ViewOf(pc.root))) + ": " + c.why);
        if (c.data == OwnChoice::AsFact) {
            EXPECT_FALSE(ReadThere(pc.root, c.key)) << "the catalog reads this copy: its row goes";
        }
        EXPECT_EQ("", CheckFact(p.registry, ChoiceAsFact(pc.root, c)));
    }
}

TEST(CliFixture, PrepareXp64LaysDownNothingTheFactsInTheirViewsDoNotName) {
    ql::MemoryPlatform p;
    PrepareXp64(p);
    const std::vector<Stored> stored = Everything(p.registry);
    ASSERT_FALSE(stored.empty());
    const ql::RegKey asStored = static_cast<ql::RegKey>(ql::kKeyWow64_64Key);
    for (const Stored& s : stored) {
        const ql::RegKey root = s.root | asStored;
        bool named = false;
        for (const PlacedChoice& pc : ChoicesOf64()) {
            if (!SamePlace(root, s.key, pc.root, pc.choice->key)) continue;
            if (!s.isValue || Lower(s.name) == Lower(pc.choice->name)) named = true;  // or the key of a chosen value
        }
        for (const Fact& f : FactsInTheirViews()) {
            if (!SamePlace(root, s.key, f.root, f.key)) continue;
            if (s.isValue && f.kind == Fact::Value && Lower(s.name) == Lower(f.name)) named = true;
            if (!s.isValue && (f.kind == Fact::Key || f.kind == Fact::Value)) named = true;
        }
        EXPECT_TRUE(named) << (s.isValue ? "value " : "key ") << s.root << "\\" << s.key << " [" << s.name << "]";
    }
}

}  // namespace
