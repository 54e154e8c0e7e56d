// The catalog's own rows: which ids it holds, in which order, with which
// tree label (string-table id) and kind of action.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <iterator>
#include <vector>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "res/resource.h"
#include "tests/engine/fresh_xp.h"
#include "engine/catalog_layout.h"

using namespace ql;

namespace {

// The kind a tweak's apply steps show: what its catalog entry must say.
TweakKind KindOfSteps(TweakId id) {
    bool any = false, chain = false, program = false, service = false, deletesKey = false, deletesValue = false;
    int writes = 0;
    for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) {
        if (s->id != id) continue;
        any = true;
        if (s->op != Operation::Apply) continue;
        chain = chain || s->kind == StepKind::KeyChain;
        program = program || s->kind == StepKind::StartProgram;
        service = service || s->kind == StepKind::SetStartType || s->kind == StepKind::StopService;
        deletesKey = deletesKey || s->kind == StepKind::DeleteKey;
        deletesValue = deletesValue || s->kind == StepKind::DeleteValue;
        writes += s->kind == StepKind::SetValue;
    }
    if (!any) return TweakKind::NoAction;
    if (program) return TweakKind::Program;
    if (service) return TweakKind::Service;
    if (deletesKey) return TweakKind::KeyDeletion;
    if (deletesValue) return TweakKind::ValueDeletion;
    if (chain) return TweakKind::Policy;
    return writes == 1 ? TweakKind::RegistryValue : TweakKind::None;
}

// Each entry's label is the text of its tree row (none without one), its
// kind what its steps do, and it is found by its number; the numbers the
// program leaves free, and those past the last, have no entry.
TEST(Catalog, IdsLabelsAndKinds) {
    ASSERT_NE(CatalogBegin(), CatalogEnd());
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        SCOPED_TRACE(e->id);
        const TreeItemRow* row = FindTreeItem(e->id);
        EXPECT_EQ(row ? row->stringId : 0, e->labelString);
        EXPECT_TRUE(KindOfSteps(e->id) == e->kind) << static_cast<int>(KindOfSteps(e->id));
        // Restore has nothing to put back for a deleted key, a program's
        // work or "no action".
        EXPECT_EQ(e->kind != TweakKind::KeyDeletion && e->kind != TweakKind::Program && e->kind != TweakKind::NoAction,
                  IsRestorable(*e));
        EXPECT_EQ(e, FindCatalogEntry(e->id));
    }
    // The kinds the program's own tweaks have, each at least once: the rule
    // above reads every kind of step.
    for (TweakKind kind : {TweakKind::KeyDeletion, TweakKind::RegistryValue, TweakKind::Service, TweakKind::NoAction,
                           TweakKind::ValueDeletion, TweakKind::Program, TweakKind::Policy}) {
        bool seen = false;
        for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) seen = seen || e->kind == kind;
        EXPECT_TRUE(seen) << static_cast<int>(kind);
    }
    for (TweakId id : {17, 18, 20, kLastTweak + 1, 100, -1}) EXPECT_EQ(nullptr, FindCatalogEntry(id)) << id;
}

// A label is a tree text of its own: no two tweaks share one, and none is a
// message's or a description's string (the string table would keep only one
// of the two texts, and the tree would show the other).
TEST(Catalog, LabelsAreStringsOfTheirOwn) {
    std::vector<int> labels;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        if (e->labelString == 0) continue;
        SCOPED_TRACE(e->id);
        EXPECT_FALSE(e->labelString >= IDS_NOT_XP_WARNING && e->labelString <= IDS_SERVICE_START_NOT_WRITTEN)
            << e->labelString;
        EXPECT_LT(e->labelString, IDS_DESCRIPTION_BASE);
        EXPECT_EQ(std::find(labels.begin(), labels.end(), e->labelString), labels.end()) << e->labelString;
        labels.push_back(e->labelString);
        EXPECT_EQ(std::find(std::begin(kCategoryStrings), std::end(kCategoryStrings), e->labelString),
                  std::end(kCategoryStrings));
    }
    EXPECT_FALSE(labels.empty());
}

// The main dialog's tree takes each category's text from the catalog: every
// item it shows under a category must belong to that category there.
TEST(Catalog, TreeCategoriesAreTheCatalogsCategories) {
    const TreeCategoryRow* rows = TreeCategories();
    for (int c = 0; c < kCategoryCount; ++c) {
        ASSERT_GT(rows[c].itemCount, 0u);
        for (std::size_t i = 0; i < rows[c].itemCount; ++i) {
            const CatalogEntry* e = FindCatalogEntry(rows[c].items[i].id);
            ASSERT_NE(nullptr, e) << rows[c].items[i].id;
            EXPECT_EQ(rows[c].stringId, e->categoryString) << rows[c].items[i].id;
        }
        EXPECT_EQ(kCategoryStrings[c], rows[c].stringId) << c;
    }
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        if (e->categoryString == 0) continue;
        EXPECT_NE(std::end(kCategoryStrings),
                  std::find(std::begin(kCategoryStrings), std::end(kCategoryStrings), e->categoryString))
            << e->id;
    }
}

// What a new row needs besides itself: the numbers below the last one, and
// the rows its kind of action reads. Each of those rows names a catalog
// entry of that kind.
TEST(Catalog, EveryRowHasWhatItsKindNeeds) {
    ASSERT_NE(CatalogBegin(), CatalogEnd());
    EXPECT_EQ((CatalogEnd() - 1)->id, kLastTweak);
    EXPECT_LT(kLastTweak, kTweakSlots);
    TweakId previous = -1;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        SCOPED_TRACE(e->id);
        EXPECT_GT(e->id, previous);
        EXPECT_GE(e->id, kFirstTweak);
        EXPECT_LE(e->id, kLastTweak);
        previous = e->id;
        // A registry-value tweak is one write, one comparison and one write
        // back or deletion; a tweak that writes a value below a key it makes
        // first has its chain before the write, and is no plain value tweak.
        const bool value = e->kind == TweakKind::RegistryValue;
        EXPECT_EQ(value, FindApplyWrite(e->id) != nullptr);
        if (value) {
            EXPECT_NE(FindQueryCompare(e->id), nullptr);
            EXPECT_TRUE(FindRestoreWrite(e->id) || FindRestoreDeletion(e->id));
        }
        EXPECT_EQ(e->kind == TweakKind::Service, FindServiceTweak(e->id) != nullptr);
        // What the companion asks before the query: a service tweak needs its
        // service, and only a tweak without steps does nothing.
        EXPECT_EQ(e->needs == Needs::Service, FindServiceTweak(e->id) != nullptr);
        bool hasSteps = false;
        for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) hasSteps = hasSteps || s->id == e->id;
        EXPECT_EQ(e->needs == Needs::DoesNothing, !hasSteps);
    }
    for (TweakId id = -1; id <= kLastTweak + 8; ++id) {
        SCOPED_TRACE(id);
        const CatalogEntry* e = FindCatalogEntry(id);
        if (FindRestoreWrite(id) || FindRestoreDeletion(id) || FindQueryAbsence(id)) {
            ASSERT_NE(e, nullptr);
        }
        if (FindApplyWrite(id)) {
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->kind == TweakKind::RegistryValue);
        }
        if (FindQueryCompare(id)) ASSERT_NE(e, nullptr);
    }
}

// A value write opens its key and never creates it: the key must be there on
// a fresh XP, or a key chain step of the same tweak and operation must make
// it first. The keys a chain makes are read from its row: every key from its
// base down to the path it names, when the base is there to be opened.
class FreshXpWithChains {
public:
    FreshXpWithChains() { qltest::InstallFreshXp(m_platform); }
    // Empty when a write of the step's tweak and operation there would find
    // its key, else why not.
    std::string MissingKey(TweakId id, Operation op, RegKey root, const char* key) const {
        if (m_platform.registry.KeyExists(root, key)) return std::string();
        for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) {
            if (s->id != id || s->op != op || s->kind != StepKind::KeyChain || s->root != root) continue;
            if (!m_platform.registry.KeyExists(root, s->key)) continue;
            std::string made = s->key;
            for (const std::string& name : ChainNames(*s)) {
                made += "\\" + name;
                if (SameKey(made, key)) return std::string();
            }
        }
        return "tweak " + std::to_string(id) + " writes under " + key +
               ", which a fresh XP lacks and no key chain creates";
    }

private:
    static bool SameKey(const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    MemoryPlatform m_platform;
};

TEST(Catalog, EveryValueWriteFindsItsKeyOnAFreshXp) {
    const FreshXpWithChains system;
    int writes = 0;
    for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) {
        if (s->kind != StepKind::SetValue) continue;
        ++writes;
        EXPECT_EQ(system.MissingKey(s->id, s->op, s->root, s->key), "");
    }
    EXPECT_GT(writes, 0);
}

// The same judgement on rows a tweak's author might write: under a key XP
// has, under keys the Office and packet-scheduler chains make (only in the
// operation that has the chain), below or beside them, and under a policy key
// nobody makes.
TEST(Catalog, AValueRowUnderAKeyNobodyMakesIsCaught) {
    const FreshXpWithChains system;
    const TweakId office = 27;
    const TweakId bandwidth = catalog::kBandwidthTweak;
    const struct {
        TweakId id;
        Operation op;
        RegKey root;
        const char* key;
        bool found;
    } cases[] = {
        {office, Operation::Apply, kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", true},
        {office, Operation::Apply, kCurrentUser, "Software\\Policies\\Microsoft\\Office\\10.0\\Common", true},
        {office, Operation::Apply, kCurrentUser, "Software\\Policies\\Microsoft\\Office", true},
        {office, Operation::Apply, kUsers, ".DEFAULT\\Software\\Policies\\Microsoft\\Office\\10.0\\Common", true},
        {office, Operation::Apply, kUsers, ".Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common", true},
        {office, Operation::Apply, kCurrentUser, "Software\\Policies\\Microsoft\\Office\\10.0\\Common\\Sub", false},
        {office, Operation::Apply, kCurrentUser, "Software\\Policies\\Microsoft\\WindowsMediaPlayer", false},
        {office, Operation::Apply, kLocalMachine, "Software\\Policies\\Microsoft\\Office\\10.0\\Common", false},
        {office, Operation::Restore, kCurrentUser, "Software\\Policies\\Microsoft\\Office\\10.0\\Common", false},
        {bandwidth, Operation::Apply, kCurrentUser, catalog::kPschedKeyLocal, true},
        {bandwidth, Operation::Apply, kCurrentUser, catalog::kPschedKeyLokal, false},
        {bandwidth, Operation::Apply, kCurrentUser, "Software\\Policies\\Microsoft\\Office", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system.MissingKey(c.id, c.op, c.root, c.key).empty(), c.found)
            << c.id << " " << static_cast<int>(c.op) << " " << c.key;
    }
}

bool StartsWithKey(const char* path, const char* base) {
    const std::size_t n = std::strlen(base);
    if (std::strlen(path) <= n || path[n] != '\\') return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(base[i]))) {
            return false;
        }
    }
    return true;
}

// The step rows as the engine walks them: each names a catalog entry; a
// tweak's steps stand together, by id, and within a tweak by operation; a
// service step belongs to a tweak with a service; a chain names a path below
// the key it opens; a write of a text read before it follows its read in an
// operation that stops at the first failure.
TEST(Catalog, StepRowsAreWhatTheEngineWalks) {
    ASSERT_NE(StepsBegin(), StepsEnd());
    const Step* previous = nullptr;
    for (const Step* s = StepsBegin(); s != StepsEnd(); previous = s, ++s) {
        SCOPED_TRACE(std::to_string(s->id) + " step " + std::to_string(s - StepsBegin()));
        const CatalogEntry* e = FindCatalogEntry(s->id);
        ASSERT_NE(e, nullptr);
        if (previous) {
            EXPECT_TRUE(previous->id < s->id || (previous->id == s->id && previous->op <= s->op));
        }
        switch (s->kind) {
            case StepKind::SetStartType:
            case StepKind::StopService:
            case StepKind::StartService:
            case StepKind::ServiceDisabled:
                EXPECT_NE(FindServiceTweak(s->id), nullptr);
                break;
            case StepKind::KeyChain:
                EXPECT_TRUE(StartsWithKey(s->value, s->key)) << s->value;
                EXPECT_FALSE(ChainNames(*s).empty());
                break;
            case StepKind::ReadText:
                EXPECT_GT(s->size, 0u);
                break;
            case StepKind::SetValue:
                if (!s->data) {
                    ASSERT_NE(previous, nullptr);
                    EXPECT_EQ(previous->kind, StepKind::ReadText);
                    EXPECT_EQ(previous->id, s->id);
                    EXPECT_EQ(previous->op, s->op);
                    EXPECT_EQ(previous->size, s->size);
                    EXPECT_TRUE(e->rules[static_cast<int>(s->op)].flow == Flow::InTurn);
                }
                break;
            default:
                break;
        }
    }
}

// The names a chain creates come from its row's path; the two chains the
// companion and its tests walk on their own are the same lists.
TEST(Catalog, KeyChainsCreateTheNamesOfTheirPath) {
    using Names = std::vector<std::string>;
    const Step chain{0, Operation::Apply, StepKind::KeyChain, kCurrentUser, PlaceView::Shared, "A\\B", "a\\b\\C\\\\D\\E"};
    const Step none{0, Operation::Apply, StepKind::KeyChain, kCurrentUser, PlaceView::Shared, "A\\B", "A\\B"};
    EXPECT_EQ(ChainNames(chain), (Names{"C", "D", "E"}));
    EXPECT_EQ(ChainNames(none), Names{});
    auto list = [](const char* const* names) {
        Names out;
        for (; *names; ++names) out.push_back(*names);
        return out;
    };
    EXPECT_EQ(list(catalog::kPschedChain),
              (Names{"Group Policy Objects", "LocalMachine", "Software", "Policies", "Microsoft", "Windows", "Psched"}));
    EXPECT_EQ(list(catalog::kOfficeChain), (Names{"Office", "10.0", "Common"}));
}

// The companion finds the Messenger removal by the program its apply starts.
TEST(Catalog, TweakStartingAProgram) {
    EXPECT_EQ(TweakStarting(SystemProgram::MessengerRemoval), 15);
    EXPECT_EQ(TweakStarting(SystemProgram::AccountDeletion), 16);
}

}  // namespace

namespace {

// The policies of Windows 10 and 11, each one documented Group Policy DWORD:
// its keys made from Software\Policies\Microsoft down, the value set, the
// same value compared, and deleted on restore; in the view Windows reads.
TEST(Catalog, WindowsPoliciesAreOneDwordEachBelowThePolicies) {
    const std::string policies = "Software\\Policies\\Microsoft\\Windows\\";
    std::vector<std::string> seen;
    int count = 0;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        const int release = WindowsReleaseNeeded(e->needs);
        if (release == 0) continue;
        SCOPED_TRACE(e->id);
        ++count;
        EXPECT_EQ(release, e->id == 40 || e->id == 41 ? 11 : 10);
        EXPECT_TRUE(e->kind == TweakKind::Policy);
        EXPECT_EQ(55, e->categoryString);
        std::vector<const Step*> apply, query, restore;
        for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) {
            if (s->id != e->id) continue;
            (s->op == Operation::Apply ? apply : s->op == Operation::Query ? query : restore).push_back(s);
        }
        ASSERT_EQ(2u, apply.size());
        ASSERT_EQ(1u, query.size());
        ASSERT_EQ(1u, restore.size());
        const Step& chain = *apply[0];
        const Step& write = *apply[1];
        EXPECT_TRUE(chain.kind == StepKind::KeyChain);
        EXPECT_STREQ("Software\\Policies\\Microsoft", chain.key);
        EXPECT_STREQ(write.key, chain.value);
        EXPECT_TRUE(write.kind == StepKind::SetValue);
        EXPECT_EQ(0u, std::string(write.key).find(policies)) << write.key;
        EXPECT_EQ(kRegDword, write.type);
        ASSERT_EQ(4u, write.size);
        const std::uint32_t data = write.data[0] | write.data[1] << 8 | write.data[2] << 16 | write.data[3] << 24;
        EXPECT_TRUE(data == 0 || data == 1) << data;
        EXPECT_TRUE(query[0]->kind == StepKind::CompareValue);
        EXPECT_TRUE(restore[0]->kind == StepKind::DeleteValue);
        for (const Step* s : {&chain, query[0], restore[0]}) {
            EXPECT_EQ(write.root, s->root);
            EXPECT_TRUE(write.view == s->view);
        }
        for (const Step* s : {query[0], restore[0]}) {
            EXPECT_STREQ(write.key, s->key);
            EXPECT_STREQ(write.value, s->value);
        }
        EXPECT_EQ(kRegDword, query[0]->type);
        EXPECT_EQ(data, query[0]->number);
        // Machine policies in the 64-bit view Windows reads, the user's in
        // HKCU, which has one.
        EXPECT_TRUE(write.view == (write.root == kLocalMachine ? PlaceView::Bits64 : PlaceView::Shared));
        EXPECT_TRUE(write.root == kLocalMachine || write.root == kCurrentUser);
        const std::string place = std::to_string(write.root) + "\\" + write.key + "\\" + write.value;
        EXPECT_EQ(std::find(seen.begin(), seen.end(), place), seen.end()) << place;
        seen.push_back(place);
    }
    EXPECT_GE(count, 15);
}

// The release the version query tells, and which policies it meets.
TEST(Catalog, TheWindowsReleaseComesFromTheVersionQuery) {
    struct Case {
        std::uint32_t major, minor, build;
        bool fails;
        int release;
    };
    const Case cases[] = {
        {5, 1, 2600, false, 0},    // XP
        {6, 1, 7601, false, 0},    // 7
        {6, 2, 9200, false, 0},    // what 8.1 and later tell a program that does not declare them
        {6, 3, 9600, false, 0},    // 8.1
        {10, 0, 10240, false, 10}, // 10, version 1507
        {10, 0, 19045, false, 10}, // 10, 22H2
        {10, 0, 21999, false, 10},
        {10, 0, 22000, false, 11}, // 11, 21H2
        {10, 0, 26100, false, 11}, // 11, 24H2
        {10, 0, 19045, true, 0},   // the query failed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." + std::to_string(c.build));
        MemoryPlatform p;
        p.system.majorVersion = c.major;
        p.system.minorVersion = c.minor;
        p.system.buildNumber = c.build;
        p.system.versionQueryFails = c.fails;
        CTweakEngine engine;
        EXPECT_EQ(c.release, engine.GetWindowsRelease());
        EXPECT_TRUE(engine.MeetsWindowsNeed(1));
        EXPECT_EQ(c.release >= 10, engine.MeetsWindowsNeed(28));
        EXPECT_EQ(c.release >= 11, engine.MeetsWindowsNeed(40));
    }
}

}  // namespace
