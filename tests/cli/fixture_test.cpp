// The companion's in-memory Windows XP (PrepareXp) and its 64-bit form
// (PrepareXp64) against the engine tests' fresh XP (tests/engine/fresh_xp.h):
// each holds every fact, the 64-bit one in every view the catalog reads it
// in, but those it names below as its own choice, and lays down nothing the
// facts do not name.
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

// Where PrepareXp64 is not the fresh XP laid out in the catalog's views, and
// why. inView: a place the catalog reads, where the value must differ from
// the fact; else a copy in a view the catalog does not read there, which must
// be stored and is the fact's data or not as sameAsFact says. The views tests
// name these.
struct OwnChoice64 {
    ql::RegKey root;  // in the view it is stored in
    const char* key;
    const char* name;  // null: a key with nothing in it
    bool inView;
    bool sameAsFact;
    const char* why;
};
constexpr ql::RegKey kLocal64 = ql::kLocalMachine | ql::kKeyWow64_64Key;
constexpr ql::RegKey kLocal32 = ql::kLocalMachine | ql::kKeyWow64_32Key;
constexpr ql::RegKey kClasses64 = ql::kClassesRoot | ql::kKeyWow64_64Key;
const OwnChoice64 kOwnChoices64[] = {
    {kLocal64, kAlexa, "Script", true, false, "the 32-bit system's script path"},
    {kLocal64, kAlexa, "ButtonText", true, false, "the 32-bit system's second value"},
    {kLocal32, kAlexa, "Script", true, false, "a script path of its own"},
    {ql::kCurrentUser, kInetSettings, "EnableNegotiate", true, false, "absent, as on the 32-bit system"},
    {kLocal32, kOfficeInstall, "InstallCount", true, false, "Office XP installed, its count as text"},
    {kLocal32, kErrorReporting, "DoReport", false, false, "a stale copy that reads as applied"},
    {kLocal32, kErrorReporting, "ShowUI", false, false, "a stale copy that reads as applied"},
    {kLocal32, kExplorerAdvanced, "EnableBalloonTips", false, false, "a stale copy that reads as applied"},
    {kLocal32, kWindowsNt, "SystemRoot", false, true, "Windows' folder is in both views"},
    {kClasses64, kMessengerClass, nullptr, false, false,
     "the class key stays behind in the 64-bit view when the registration moves to the 32-bit one"},
};

// name null: the key itself.
const OwnChoice64* OwnChoice64For(ql::RegKey root, const std::string& key, const char* name) {
    for (const OwnChoice64& c : kOwnChoices64) {
        if (!SamePlace(root, key, c.root, c.key)) continue;
        if (name ? c.name && Lower(name) == Lower(c.name) : !c.name) return &c;
    }
    return nullptr;
}

// Each fact at each root of the view the catalog gives its place.
std::vector<Fact> FactsInTheirViews() {
    std::vector<Fact> out;
    for (const Fact& f : FreshXpRegistry()) {
        const ql::PlaceRoots roots = ql::RootsOf(f.root, CatalogView(f.root, f.key), true);
        for (int i = 0; i < roots.count; ++i) {
            Fact placed = f;
            placed.root = roots.root[i];
            out.push_back(placed);
        }
    }
    return out;
}

TEST(CliFixture, PrepareXp64HoldsTheFreshXpInTheCatalogsViewsButForItsOwnChoices) {
    ql::MemoryPlatform p;
    PrepareXp64(p);
    ASSERT_TRUE(p.registry.Wow64());
    for (const Fact& f : FactsInTheirViews()) {
        const std::string found = CheckFact(p.registry, f);
        const OwnChoice64* c = f.kind == Fact::Value || f.kind == Fact::NoValue ? OwnChoice64For(f.root, f.key, f.name.c_str())
                                                                                 : nullptr;
        if (c && c->inView) {
            EXPECT_NE("", found) << Describe(f) << " in view " << static_cast<unsigned>(ql::ViewOf(f.root))
                                 << " is said to differ: " << c->why;
        } else {
            EXPECT_EQ("", found) << "in view " << static_cast<unsigned>(ql::ViewOf(f.root));
        }
    }
    // The other rows: a value or key no fact names must be there; a copy the
    // catalog does not read must be there too, and be the fact's data or not
    // as its row says.
    for (const OwnChoice64& c : kOwnChoices64) {
        SCOPED_TRACE(std::string(c.key) + " [" + (c.name ? c.name : "key") + "]: " + c.why);
        const Fact* fact = nullptr;
        for (const Fact& f : FreshXpRegistry()) {
            if (c.name && f.kind == Fact::Value && f.root == ql::PlainRoot(c.root) && Lower(f.key) == Lower(c.key) &&
                Lower(f.name) == Lower(c.name)) {
                fact = &f;
            }
        }
        if (!fact) {
            EXPECT_TRUE(p.registry.KeyExists(c.root, c.key));
            if (c.name) {
                EXPECT_NE("", CheckFact(p.registry, NoValueFact(c.root, c.key, c.name)));
            }
            continue;
        }
        if (c.inView) continue;  // compared with its fact above
        for (const Fact& placed : FactsInTheirViews()) {
            EXPECT_FALSE(placed.kind == Fact::Value && SamePlace(placed.root, placed.key, c.root, c.key) &&
                         Lower(placed.name) == Lower(c.name))
                << "the catalog reads this copy: its row goes, or is one in view";
        }
        Fact copy = *fact;
        copy.root = c.root;
        const std::string found = CheckFact(p.registry, copy);
        EXPECT_EQ(found.find("missing"), std::string::npos) << found;
        EXPECT_EQ(c.sameAsFact, found.empty()) << found;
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
        bool named = OwnChoice64For(root, s.key, s.isValue ? s.name.c_str() : nullptr) != nullptr;
        for (const OwnChoice64& c : kOwnChoices64) {
            if (!s.isValue && SamePlace(root, s.key, c.root, c.key)) named = true;  // the key of a chosen value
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
