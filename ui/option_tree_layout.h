// The option tree that the main dialog builds: the catalog's categories, each with its
// items in order, every item naming its text, its tweak, its kind, its
// initial state and when it is present. This order is also the recommended
// selection.
#pragma once
#include <cstddef>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"

enum class TreeItemKind { Check, Expert, Radio };
// When an item is in the tree: always; while the support account is there;
// with Office XP; on Windows 10 and later; on Windows 11 and later. A category
// none of whose items is present is not shown either.
enum class TreeItemPresence { Always, SupportAccount, OfficeXp, Windows10, Windows11 };

struct TreeItemRow {
    int stringId;
    TweakId id;
    TreeItemKind kind;
    bool initiallyOn;  // ticked check box or the radio button that is on
    TreeItemPresence presence;
};

struct TreeCategoryRow {
    int stringId;
    const TreeItemRow* items;
    std::size_t itemCount;
};

// One item handle per tweak id the catalog knows.
constexpr int kTweakSlotCount = ql::kTweakSlots;
using ql::kCategoryCount;

const TreeCategoryRow* TreeCategories();  // kCategoryCount rows

// The tree row of a tweak, or null when it has none.
const TreeItemRow* FindTreeItem(TweakId id);

// A tree row with the index of its category.
struct PlacedTreeItem {
    const TreeItemRow* row;
    int category;
};

// The rows of a layout whose ids `order` names, in that order, then every
// other row in the tree's order: a row the order leaves out is still there,
// last. At most kTweakSlotCount rows; returns how many it wrote.
int OrderTreeItems(const TreeCategoryRow* categories, int categoryCount, const TweakId* order,
                   int orderCount, PlacedTreeItem* out);

// How a status refresh marks an item by what it found.
enum class RefreshRule {
    PresetOn,         // ticked at start: the green tick, else marked for applying
    PresetOff,        // unticked at start: the green tick, else unticked
    Expert,           // the green tick, else marked only when it was enabled
    Choice,           // a radio item: the green tick and the group's first item on, else a choice again
    GoneWithAccount,  // never asked: the item goes once the support account is gone
};

// What a status refresh asks the system for an item.
enum class RefreshAsk {
    Query,             // the engine's query of the tweak
    ServiceStartType,  // whether the tweak's service is disabled
    Nothing,
};

struct RefreshStep {
    TweakId id;
    int category;  // the index of the item's category
    RefreshRule rule;
    RefreshAsk ask;
    // Asked only while Office XP is installed; the probe comes first, whether
    // the item exists or not.
    bool onlyWithOfficeXp;
};

struct RefreshPlan {
    RefreshStep steps[kTweakSlotCount];
    int count;
};

// The steps of a status refresh over a layout, in the order they are taken:
// the items in `order` first, then the rest of the tree (see OrderTreeItems).
// Each item's rule comes from its kind and initial state, what is asked from
// the catalog; an item whose tweak does nothing is never asked.
RefreshPlan MakeRefreshPlan(const TreeCategoryRow* categories, int categoryCount, const TweakId* order,
                            int orderCount);

// The plan of the dialog's own tree.
const RefreshPlan& StatusRefreshPlan();

// The items a time server choice switches back on, in the order they are
// marked afterwards; returns how many, *items pointing at their ids.
int TimeServerItems(const TweakId** items);

// The expert items, in the order the unlock command takes them; at most
// kTweakSlotCount, returns how many.
int ExpertItemsInUnlockOrder(TweakId* out);
