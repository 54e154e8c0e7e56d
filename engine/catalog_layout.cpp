#include "engine/catalog_layout.h"

#include "engine/catalog.h"

namespace {

using K = TreeItemKind;
using P = TreeItemPresence;

constexpr TreeItemRow kMediaPlayer[] = {
    {2, 1, K::Check, true, P::Always},
    {3, 2, K::Check, true, P::Always},
    {4, 3, K::Check, true, P::Always},
};

constexpr TreeItemRow kErrorReporting[] = {
    {6, 4, K::Check, true, P::Always},
    {7, 5, K::Check, true, P::Always},
};

constexpr TreeItemRow kVarious[] = {
    {8, 19, K::Check, true, P::Always},
    {12, 21, K::Check, true, P::Always},
    {22, 16, K::Check, false, P::SupportAccount},
    {27, 0, K::Expert, false, P::Always},
    {28, 22, K::Check, false, P::Always},
    {29, 23, K::Check, false, P::Always},
    {30, 24, K::Check, false, P::Always},
    {36, 26, K::Check, false, P::Always},
    {37, 27, K::Check, false, P::OfficeXp},
};

constexpr TreeItemRow kInternetExplorer[] = {
    {11, 7, K::Check, true, P::Always},
    {10, 6, K::Check, true, P::Always},
    {13, 8, K::Check, true, P::Always},
};

constexpr TreeItemRow kServices[] = {
    {16, 9, K::Check, true, P::Always},
    {17, 10, K::Check, true, P::Always},
    {18, 11, K::Check, true, P::Always},
    {26, 12, K::Expert, false, P::Always},
};

constexpr TreeItemRow kMessenger[] = {
    {35, 13, K::Radio, true, P::Always},
    {20, 14, K::Radio, false, P::Always},
    {21, 15, K::Radio, false, P::Always},
};

// The policies of Windows 10 and 11, shown on those systems only.
constexpr TreeItemRow kWindows10[] = {
    {56, 28, K::Check, true, P::Windows10},
    {57, 29, K::Check, true, P::Windows10},
    {58, 30, K::Check, true, P::Windows10},
    {59, 31, K::Check, true, P::Windows10},
    {60, 32, K::Check, false, P::Windows10},
    {61, 33, K::Check, true, P::Windows10},
    {62, 34, K::Check, true, P::Windows10},
    {63, 35, K::Check, true, P::Windows10},
    {64, 36, K::Check, true, P::Windows10},
    {65, 37, K::Check, false, P::Windows10},
    {66, 38, K::Check, false, P::Windows10},
    {67, 39, K::Check, true, P::Windows10},
    {68, 40, K::Check, true, P::Windows11},
    {69, 41, K::Check, true, P::Windows11},
    {70, 42, K::Check, false, P::Windows10},
};

// Every item's tweak has its slot in the tables indexed by tweak number.
template <std::size_t N>
constexpr bool InSlots(const TreeItemRow (&items)[N]) {
    for (const TreeItemRow& row : items) {
        if (row.id < ql::kFirstTweak || row.id >= ql::kTweakSlots) return false;
    }
    return true;
}
static_assert(InSlots(kMediaPlayer) && InSlots(kErrorReporting) && InSlots(kVarious) &&
                  InSlots(kInternetExplorer) && InSlots(kServices) && InSlots(kMessenger) &&
                  InSlots(kWindows10),
              "a tree item names a tweak beyond the room for tweak numbers");

// A category's text is the one the catalog names for its items.
template <std::size_t N>
TreeCategoryRow Category(const TreeItemRow (&items)[N]) {
    return TreeCategoryRow{ql::FindCatalogEntry(items[0].id)->categoryString, items, N};
}

const TreeCategoryRow kCategories[] = {
    Category(kMediaPlayer),      Category(kErrorReporting), Category(kVarious),
    Category(kInternetExplorer), Category(kServices),       Category(kMessenger),
    Category(kWindows10),
};
static_assert(sizeof kCategories / sizeof kCategories[0] == ql::kCategoryCount,
              "the tree shows one row per category of the catalog");

// The order in which the status refresh asks: the program's own, not the
// tree's. A tree row not listed is asked after these.
constexpr TweakId kRefreshOrder[] = {1, 2, 3, 4, 5, 0, 6, 19, 7, 21, 22, 23, 24, 26, 27,
                                     9, 10, 11, 12, 8, 14, 15, 16};

template <std::size_t N>
constexpr int CountOf(const TweakId (&)[N]) {
    return static_cast<int>(N);
}

}  // namespace

const TreeCategoryRow* TreeCategories() { return kCategories; }

const TreeItemRow* FindTreeItem(TweakId id) {
    for (const TreeCategoryRow& category : kCategories) {
        for (std::size_t i = 0; i < category.itemCount; ++i) {
            if (category.items[i].id == id) return &category.items[i];
        }
    }
    return nullptr;
}

int RefreshOrder(const TweakId** ids) {
    *ids = kRefreshOrder;
    return CountOf(kRefreshOrder);
}
