// The option tree that the main dialog builds: the catalog's categories, each with its
// items in order, every item naming its text, its tweak, its kind, its
// initial state and when it is present. This order is also the recommended
// selection.
#pragma once
#include <cstddef>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"

enum class TreeItemKind { Check, Expert, Radio };
enum class TreeItemPresence { Always, SupportAccount, OfficeXp };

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
constexpr int kMessengerCategory = 5;

const TreeCategoryRow* TreeCategories();  // kCategoryCount rows

// The tree row of a tweak, or null when it has none.
const TreeItemRow* FindTreeItem(TweakId id);
