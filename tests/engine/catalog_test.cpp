// The catalog's own rows: which ids it holds, in which order, with which
// tree label (string-table id) and kind of action.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "tests/engine/fresh_xp.h"
#include "ui/option_tree_layout.h"

using namespace ql;

namespace {

TEST(Catalog, IdsLabelsAndKinds) {
    using K = TweakKind;
    const struct {
        TweakId id;
        int label;
        TweakKind kind;
        int category;  // 1 MediaPlayer, 5 Fehlerberichterstattung, 9 IE 6, 15 Dienste, 19 Messenger, 34 Diverse
    } want[] = {
        {0, 27, K::KeyDeletion, 34},    {1, 2, K::RegistryValue, 1},    {2, 3, K::RegistryValue, 1},
        {3, 4, K::RegistryValue, 1},    {4, 6, K::RegistryValue, 5},    {5, 7, K::RegistryValue, 5},
        {6, 10, K::RegistryValue, 9},   {7, 11, K::RegistryValue, 9},   {8, 13, K::RegistryValue, 9},
        {9, 16, K::Service, 15},        {10, 17, K::Service, 15},       {11, 18, K::Service, 15},
        {12, 26, K::Service, 15},       {13, 35, K::NoAction, 19},      {14, 20, K::ValueDeletion, 19},
        {15, 21, K::Program, 19},       {16, 22, K::Program, 34},       {19, 8, K::RegistryValue, 34},
        {21, 12, K::RegistryValue, 34}, {22, 28, K::RegistryValue, 34}, {23, 29, K::RegistryValue, 34},
        {24, 30, K::RegistryValue, 34}, {25, 0, K::Service, 0},         {26, 36, K::Policy, 34},
        {27, 37, K::Policy, 34},
    };
    ASSERT_EQ(sizeof want / sizeof want[0], static_cast<std::size_t>(CatalogEnd() - CatalogBegin()));
    const CatalogEntry* e = CatalogBegin();
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        EXPECT_EQ(w.id, e->id);
        EXPECT_EQ(w.label, e->labelString);
        EXPECT_TRUE(w.kind == e->kind);
        EXPECT_EQ(w.category, e->categoryString);
        // Restore has nothing to put back for a deleted key, a program's
        // work or "no action".
        EXPECT_EQ(w.kind != K::KeyDeletion && w.kind != K::Program && w.kind != K::NoAction, IsRestorable(*e));
        EXPECT_EQ(e, FindCatalogEntry(w.id));
        ++e;
    }
    for (TweakId id : {17, 18, 20, kLastTweak + 1, 100, -1}) EXPECT_EQ(nullptr, FindCatalogEntry(id)) << id;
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
    EXPECT_EQ(kTweakSlots, kLastTweak + 1);
    TweakId previous = -1;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        SCOPED_TRACE(e->id);
        EXPECT_GT(e->id, previous);
        EXPECT_GE(e->id, kFirstTweak);
        EXPECT_LE(e->id, kLastTweak);
        previous = e->id;
        const bool value = e->kind == TweakKind::RegistryValue;
        EXPECT_EQ(value, FindApplyWrite(e->id) != nullptr);
        EXPECT_EQ(value, FindQueryCompare(e->id) != nullptr);
        if (value) EXPECT_TRUE(FindRestoreWrite(e->id) || FindRestoreDeletion(e->id));
        EXPECT_EQ(e->kind == TweakKind::Service, FindServiceTweak(e->id) != nullptr);
    }
    for (TweakId id = -1; id <= kLastTweak + 8; ++id) {
        SCOPED_TRACE(id);
        const CatalogEntry* e = FindCatalogEntry(id);
        if (FindRestoreWrite(id) || FindRestoreDeletion(id) || FindQueryAbsence(id)) {
            ASSERT_NE(e, nullptr);
        }
        if (FindApplyWrite(id) || FindQueryCompare(id)) {
            ASSERT_NE(e, nullptr);
            EXPECT_TRUE(e->kind == TweakKind::RegistryValue);
        }
    }
}

// A value write opens its key and never creates it: the key must be there on
// a fresh XP, or a key chain of the catalog must have made it. The system
// for that: fresh XP with every tweak applied that is not a value row (the
// chains are made by those), Office XP among the facts.
class FreshXpWithChains {
public:
    FreshXpWithChains() {
        qltest::InstallFreshXp(m_platform);
        CTweakEngine engine;
        for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
            if (!FindApplyWrite(e->id) && !FindRestoreWrite(e->id)) engine.ApplyTweak(e->id);
        }
    }
    // Empty when a write there would find its key, else why not.
    std::string MissingKey(TweakId id, RegKey root, const char* key) const {
        if (m_platform.registry.KeyExists(root, key)) return std::string();
        return "tweak " + std::to_string(id) + " writes under " + key +
               ", which a fresh XP lacks and no key chain creates";
    }

private:
    MemoryPlatform m_platform;
};

TEST(Catalog, EveryValueWriteFindsItsKeyOnAFreshXp) {
    const FreshXpWithChains system;
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        for (const ValueWrite* w : {FindApplyWrite(e->id), FindRestoreWrite(e->id)}) {
            if (w) EXPECT_EQ(system.MissingKey(w->id, w->root, w->key), "");
        }
    }
}

// The same judgement on rows a tweak's author might write: under a key XP
// has, under a key the Office chain makes, and under a policy key nobody
// makes.
TEST(Catalog, AValueRowUnderAKeyNobodyMakesIsCaught) {
    const FreshXpWithChains system;
    const struct {
        RegKey root;
        const char* key;
        bool found;
    } cases[] = {
        {kCurrentUser, "Software\\Microsoft\\MediaPlayer\\Preferences", true},
        {kCurrentUser, "Software\\Policies\\Microsoft\\Office\\10.0\\Common", true},
        {kUsers, ".DEFAULT\\Software\\Policies\\Microsoft\\Office\\10.0\\Common", true},
        {kCurrentUser, "Software\\Policies\\Microsoft\\WindowsMediaPlayer", false},
        {kLocalMachine, "Software\\Policies\\Microsoft\\Office\\10.0\\Common", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(system.MissingKey(kLastTweak + 1, c.root, c.key).empty(), c.found) << c.key;
    }
}

}  // namespace
