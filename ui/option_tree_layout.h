// The option tree as the main dialog works it: the tree's rows in a chosen
// order, the steps of a status refresh, the expert items' unlock order and
// the items a time server choice switches on. The rows themselves and the
// refresh order are the catalog's layout (engine/catalog_layout.h).
#pragma once
#include <cstddef>

#include "engine/catalog.h"
#include "engine/catalog_layout.h"
#include "engine/tweak_engine.h"

// One item handle per tweak number.
constexpr int kTweakSlotCount = ql::kTweakSlots;
using ql::kCategoryCount;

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
