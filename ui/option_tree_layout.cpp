#include "ui/option_tree_layout.h"

#include "engine/catalog.h"

namespace {

// The order in which the expert items are unlocked.
constexpr TweakId kUnlockOrder[] = {12, 0};

// Internet time and the time service: a time server choice switches both on.
constexpr TweakId kTimeServerItems[] = {21, 11};

template <std::size_t N>
constexpr int CountOf(const TweakId (&)[N]) {
    return static_cast<int>(N);
}

RefreshStep StepFor(const PlacedTreeItem& placed) {
    const TreeItemRow& row = *placed.row;
    RefreshStep step{row.id, placed.category, RefreshRule::PresetOff, RefreshAsk::Query,
                     row.presence == TreeItemPresence::OfficeXp};
    if (ql::FindServiceTweak(row.id)) step.ask = RefreshAsk::ServiceStartType;
    if (row.presence == TreeItemPresence::SupportAccount) {
        step.rule = RefreshRule::GoneWithAccount;
        step.ask = RefreshAsk::Nothing;
    } else if (row.kind == TreeItemKind::Radio) {
        step.rule = RefreshRule::Choice;
    } else if (row.kind == TreeItemKind::Expert) {
        step.rule = RefreshRule::Expert;
    } else if (row.initiallyOn) {
        step.rule = RefreshRule::PresetOn;
    }
    return step;
}

}  // namespace

int OrderTreeItems(const TreeCategoryRow* categories, int categoryCount, const TweakId* order,
                   int orderCount, PlacedTreeItem* out) {
    bool taken[kTweakSlotCount] = {};
    int count = 0;
    auto take = [&](const TreeItemRow& row, int category) {
        if (row.id < ql::kFirstTweak || row.id >= kTweakSlotCount || taken[row.id]) return;
        taken[row.id] = true;
        out[count++] = PlacedTreeItem{&row, category};
    };
    for (int i = 0; i < orderCount; ++i) {
        for (int c = 0; c < categoryCount; ++c) {
            for (std::size_t r = 0; r < categories[c].itemCount; ++r) {
                if (categories[c].items[r].id == order[i]) take(categories[c].items[r], c);
            }
        }
    }
    for (int c = 0; c < categoryCount; ++c) {
        for (std::size_t r = 0; r < categories[c].itemCount; ++r) take(categories[c].items[r], c);
    }
    return count;
}

RefreshPlan MakeRefreshPlan(const TreeCategoryRow* categories, int categoryCount, const TweakId* order,
                            int orderCount) {
    PlacedTreeItem items[kTweakSlotCount];
    const int count = OrderTreeItems(categories, categoryCount, order, orderCount, items);
    RefreshPlan plan{};
    for (int i = 0; i < count; ++i) {
        const ql::CatalogEntry* entry = ql::FindCatalogEntry(items[i].row->id);
        if (entry && entry->kind == ql::TweakKind::NoAction) continue;
        plan.steps[plan.count++] = StepFor(items[i]);
    }
    return plan;
}

const RefreshPlan& StatusRefreshPlan() {
    static const RefreshPlan plan = [] {
        const TweakId* order = nullptr;
        const int count = RefreshOrder(&order);
        return MakeRefreshPlan(TreeCategories(), kCategoryCount, order, count);
    }();
    return plan;
}

int TimeServerItems(const TweakId** items) {
    *items = kTimeServerItems;
    return CountOf(kTimeServerItems);
}

int ExpertItemsInUnlockOrder(TweakId* out) {
    PlacedTreeItem items[kTweakSlotCount];
    const int count = OrderTreeItems(TreeCategories(), kCategoryCount, kUnlockOrder, CountOf(kUnlockOrder), items);
    int experts = 0;
    for (int i = 0; i < count; ++i) {
        if (items[i].row->kind == TreeItemKind::Expert) out[experts++] = items[i].row->id;
    }
    return experts;
}
