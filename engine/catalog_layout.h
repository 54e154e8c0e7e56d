// How the program shows the catalog: its tree's categories, each with its
// items in order, every item naming its text, its tweak, its kind, its
// initial state (the recommended selection) and when it is present; and the
// order in which the status refresh asks them. The dialog builds its tree
// and its refresh from these, the companion its "recommended".
#pragma once
#include <cstddef>

#include "base/tweak_id.h"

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

const TreeCategoryRow* TreeCategories();  // ql::kCategoryCount rows, in the catalog's order

// The tree row of a tweak, or null when it has none.
const TreeItemRow* FindTreeItem(TweakId id);

// The order in which the status refresh asks, the program's own and not the
// tree's; a tree row it leaves out is asked after these. Returns how many,
// *ids pointing at them.
int RefreshOrder(const TweakId** ids);
