// The engine on a 64-bit system, as a 32-bit process meets it: the in-memory
// registry redirects HKLM\SOFTWARE and the class keys to their Wow6432Node
// copies unless a call asks for the 64-bit view. For every id of the catalog,
// apply, query and restore must leave in the keys Windows reads what they
// leave on a 32-bit system, and leave the other view's copies alone unless
// Windows reads that copy too.
//
// The 64-bit system is the fresh XP's facts, each laid in the view(s) the
// catalog gives its place. Where 64-bit Windows keeps each place is stated
// here again, apart from the catalog, and the comparison goes by that: a
// place the catalog or the engine reaches in the wrong view shows up as a
// failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "base/names.h"
#include "base/wow64_keys.h"
#include "tests/engine/catalog_places.h"
#include "tests/engine/fresh_xp.h"

using namespace ql;
using namespace qltest;
using namespace qltest::path;

namespace {

enum class Kept { Bits64, Bits32, Both };

// A place that 64-bit Windows keeps in one view or both; everything else the
// fixture holds is in keys both views share. decoy: what a 32-bit program
// may have left in the copy the system does not read, set to what apply
// writes, so that reading or writing the wrong copy shows.
struct Location {
    RegKey root;
    const char* key;
    Kept kept;
    std::vector<Fact> decoy;
};

const std::vector<Location>& Locations() {
    static const std::vector<Location> rows = [] {
        const std::string erWow = "SOFTWARE\\Wow6432Node\\Microsoft\\PCHealth\\ErrorReporting";
        const std::string advWow = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
        const std::string oeWow = "Software\\Wow6432Node\\Microsoft\\Outlook Express";
        const std::string ntWow = "SOFTWARE\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion";
        return std::vector<Location>{
            {kLocalMachine, kErrorReporting, Kept::Bits64,
             {DwordFact(kLocalMachine, erWow, "DoReport", 0), DwordFact(kLocalMachine, erWow, "ShowUI", 0)}},
            {kLocalMachine, kExplorerAdvanced, Kept::Bits64,
             {DwordFact(kLocalMachine, advWow, "EnableBalloonTips", 0)}},
            {kLocalMachine, kOutlookExpress, Kept::Bits64, {DwordFact(kLocalMachine, oeWow, "Hide Messenger", 2)}},
            {kLocalMachine, kAlexaParent, Kept::Both, {}},
            // Windows' record of its folder; the 32-bit copy names another,
            // so that a program path built from the wrong copy shows.
            {kLocalMachine, kWindowsNt, Kept::Bits64, {TextFact(kLocalMachine, ntWow, "SystemRoot", "C:\\WOW32")}},
            {kClassesRoot, kMessengerClass, Kept::Bits32, {}},
            {kLocalMachine, "Software\\Microsoft\\Office", Kept::Bits32, {}},
        };
    }();
    return rows;
}

bool Below(const std::string& path, const std::string& base) {
    const auto p = SplitKeyPath(path), b = SplitKeyPath(base);
    if (p.size() < b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!SameName(p[i], b[i])) return false;
    }
    return true;
}

const Location* LocationOf(RegKey root, const std::string& path) {
    for (const Location& l : Locations()) {
        if (PlainRoot(root) == l.root && Below(path, l.key)) return &l;
    }
    return nullptr;
}

// The keys as stored where 64-bit Windows keeps (root, path).
std::vector<std::string> StoredPaths(RegKey root, const std::string& path) {
    const Location* l = LocationOf(root, path);
    if (!l || l->kept == Kept::Bits64) return {path};
    if (l->kept == Kept::Bits32) return {Wow64Path32(root, path)};
    return {path, Wow64Path32(root, path)};
}

// The fresh XP registry as a 64-bit system holds it, with the decoys: each
// fact laid through the roots the engine reaches its place by.
void InstallFresh64(MemoryPlatform& p) {
    for (const char* name : kServiceNames) p.services.Install(name, kServiceAutoStart, true);
    p.system.suiteMask = 0x0100;
    p.system.accounts = {kSupportAccount};
    for (const Location& l : Locations()) ApplyFacts(p.registry, l.decoy);
    p.registry.SetWow64(true);
    for (const Fact& f : FreshXpRegistry()) {
        const PlaceRoots roots = RootsOf(f.root, CatalogView(f.root, f.key), true);
        for (int i = 0; i < roots.count; ++i) {
            Fact placed = f;
            placed.root = roots.root[i];
            ApplyFacts(p.registry, {placed});
        }
    }
    p.registry.ClearLog();
}

const RegKey kRoots[] = {kClassesRoot, kCurrentUser, kLocalMachine, kUsers};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string KeyLine(RegKey root, const std::string& path) {
    return std::to_string(PlainRoot(root)) + "\\" + Lower(path);
}

// Every value, and every key without subkeys, as stored. With mapped, each
// place of a 32-bit system's store is put where 64-bit Windows keeps it.
std::set<std::string> Snapshot(MemoryRegistry& reg, bool mapped) {
    const bool wow64 = reg.Wow64();
    reg.SetWow64(false);
    std::set<std::string> out;
    struct Item {
        RegKey root;
        std::string path;
    };
    std::vector<Item> stack;
    for (RegKey r : kRoots) stack.push_back({r, ""});
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        const std::vector<std::string> subkeys = reg.SubkeyNames(it.root, it.path);
        for (const std::string& s : subkeys) stack.push_back({it.root, it.path.empty() ? s : it.path + "\\" + s});
        if (it.path.empty()) continue;
        const std::vector<std::string> places =
            mapped ? StoredPaths(it.root, it.path) : std::vector<std::string>{it.path};
        if (subkeys.empty()) {
            for (const std::string& at : places) out.insert("key " + KeyLine(it.root, at));
        }
        RegKey h = 0;
        if (reg.OpenKey(it.root, it.path.c_str(), kKeyRead, &h) != kErrorSuccess) continue;
        for (std::uint32_t i = 0;; ++i) {
            char name[256];
            std::uint8_t data[1024];
            std::uint32_t nameSize = sizeof name, type = 0, dataSize = sizeof data;
            if (reg.EnumValue(h, i, name, &nameSize, &type, data, &dataSize) != kErrorSuccess) break;
            const std::string text = "[" + Lower(std::string(name, nameSize)) + "] " + std::to_string(type) + ":" +
                                     Hex(std::vector<std::uint8_t>(data, data + dataSize));
            for (const std::string& at : places) out.insert("value " + KeyLine(it.root, at) + " " + text);
        }
        reg.CloseKey(h);
    }
    reg.SetWow64(wow64);
    return out;
}

// The decoys as a snapshot's lines: each key holds only its decoy values.
std::set<std::string> DecoyLines() {
    std::set<std::string> out;
    for (const Location& l : Locations()) {
        for (const Fact& f : l.decoy) {
            out.insert("key " + KeyLine(f.root, f.key));
            out.insert("value " + KeyLine(f.root, f.key) + " [" + Lower(f.name) + "] " + std::to_string(f.type) + ":" +
                       Hex(f.bytes));
        }
    }
    return out;
}

std::string Difference(const std::set<std::string>& want, const std::set<std::string>& got) {
    std::string out;
    for (const auto& w : want) {
        if (!got.count(w)) out += "  missing: " + w + "\n";
    }
    for (const auto& g : got) {
        if (!want.count(g)) out += "  extra:   " + g + "\n";
    }
    return out;
}

enum class Step { Apply, Restore };

struct Outcome {
    std::set<std::string> state;
    bool result = false;
    bool queryBefore = false;
    bool queryAfter = false;
};

template <typename Install>
Outcome RunSteps(TweakId id, const std::vector<Step>& steps, Install install, bool mapped) {
    MemoryPlatform p;
    install(p);
    PlayPrograms(p);
    CTweakEngine engine;
    Outcome o;
    o.queryBefore = engine.QueryTweak(id);
    for (Step s : steps) o.result = s == Step::Apply ? engine.ApplyTweak(id) : engine.RestoreTweak(id);
    o.queryAfter = engine.QueryTweak(id);
    o.state = Snapshot(p.registry, mapped);
    EXPECT_EQ(p.registry.OpenHandles(), 0);
    return o;
}

std::vector<TweakId> CatalogIds() {
    std::vector<TweakId> ids;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) ids.push_back(e->id);
    return ids;
}

TEST(ViewTable, EveryPlaceOfTheFixtureIsSharedOrHasALocation) {
    // A redirected key without a row would be laid in the 64-bit view only
    // and compared there: the table above must name it, and the catalog must
    // give it one view.
    for (const Fact& f : FreshXpRegistry()) {
        if (IsRedirected(f.root, f.key)) {
            EXPECT_NE(LocationOf(f.root, f.key), nullptr) << Describe(f);
            EXPECT_EQ(CatalogViews(f.root, f.key).size(), 1u) << Describe(f);
        }
    }
}

TEST(ViewTable, ApplyAndRestoreLeaveTheKeysWindowsReadsAsOnA32BitSystem) {
    const std::vector<std::vector<Step>> runs = {{Step::Apply}, {Step::Restore}, {Step::Apply, Step::Restore}};
    const std::set<std::string> decoys = DecoyLines();
    for (TweakId id : CatalogIds()) {
        for (const auto& steps : runs) {
            SCOPED_TRACE("id " + std::to_string(id) + ", " + std::to_string(steps.size()) + " step(s) from " +
                         (steps[0] == Step::Apply ? "apply" : "restore"));
            const Outcome xp = RunSteps(id, steps, static_cast<void (*)(MemoryPlatform&)>(InstallFreshXp), true);
            const Outcome x64 = RunSteps(id, steps, InstallFresh64, false);
            std::set<std::string> want = xp.state;
            want.insert(decoys.begin(), decoys.end());
            EXPECT_EQ(Difference(want, x64.state), "");
            EXPECT_EQ(x64.result, xp.result);
            EXPECT_EQ(x64.queryBefore, xp.queryBefore);
            EXPECT_EQ(x64.queryAfter, xp.queryAfter);
        }
    }
}

TEST(ViewTable, TheFixtureIsNotAlreadyWhereApplyLeavesIt) {
    // The table above proves something only where apply changes the keys
    // the system reads: each registry tweak must.
    for (TweakId id : {0, 1, 4, 5, 6, 7, 8, 14, 15, 19, 21, 22, 23, 24, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37,
                        38, 39, 40, 41, 42}) {
        const Outcome before = RunSteps(id, {}, InstallFresh64, false);
        const Outcome after = RunSteps(id, {Step::Apply}, InstallFresh64, false);
        EXPECT_NE(Difference(before.state, after.state), "") << "id " << id;
        EXPECT_FALSE(before.queryAfter) << "id " << id;
        EXPECT_TRUE(after.queryAfter) << "id " << id;
    }
}

// The extension key of tweak 0 is read in both views: in effect only where
// neither holds it, and apply removes what is left.
TEST(ViewTable, TheExtensionKeyCountsInBothViews) {
    struct Case {
        const char* what;
        bool keep64;
        bool keep32;
        bool inEffect;
    };
    const Case cases[] = {
        {"both copies", true, true, false},
        {"only the 64-bit copy", true, false, false},
        {"only the 32-bit copy", false, true, false},
        {"neither", false, false, true},
    };
    const std::string alexa32 = Wow64Path32(kLocalMachine, kAlexa);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryPlatform p;
        InstallFresh64(p);
        p.registry.SetWow64(false);
        if (!c.keep64) ApplyFacts(p.registry, {NoKeyFact(kLocalMachine, kAlexa)});
        if (!c.keep32) ApplyFacts(p.registry, {NoKeyFact(kLocalMachine, alexa32)});
        p.registry.SetWow64(true);
        CTweakEngine engine;
        EXPECT_EQ(engine.QueryTweak(0), c.inEffect);
        EXPECT_EQ(engine.ApplyTweak(0), !c.inEffect);
        EXPECT_TRUE(engine.QueryTweak(0));
        EXPECT_FALSE(p.registry.KeyExists(kLocalMachine, kAlexa));
        EXPECT_FALSE(p.registry.KeyExists(kLocalMachine, alexa32));
    }
}

}  // namespace
