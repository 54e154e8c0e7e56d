// The status refresh as data: which items it asks, how, in which order and by
// which rule, as the tree layout and the catalog give them; and the order in
// which the expert items are unlocked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "ui/option_tree_layout.h"

namespace {

using K = TreeItemKind;
using P = TreeItemPresence;
using R = RefreshRule;
using A = RefreshAsk;

struct Want {
    TweakId id;
    RefreshRule rule;
    RefreshAsk ask;
    bool onlyWithOfficeXp;
};

void ExpectSteps(const RefreshPlan& plan, const std::vector<Want>& want) {
    ASSERT_EQ(static_cast<std::size_t>(plan.count), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << ", tweak " << want[i].id);
        EXPECT_EQ(plan.steps[i].id, want[i].id);
        EXPECT_TRUE(plan.steps[i].rule == want[i].rule);
        EXPECT_TRUE(plan.steps[i].ask == want[i].ask);
        EXPECT_EQ(plan.steps[i].onlyWithOfficeXp, want[i].onlyWithOfficeXp);
    }
}

std::vector<TweakId> IdsOf(const RefreshPlan& plan) {
    std::vector<TweakId> ids;
    for (int i = 0; i < plan.count; ++i) ids.push_back(plan.steps[i].id);
    return ids;
}

// The dialog's own refresh: the program's order, services by their start
// type, the Office item behind its probe, the support item never asked.
TEST(RefreshPlan, DialogAsksInTheProgramsOrder) {
    ExpectSteps(StatusRefreshPlan(),
                {
                    {1, R::PresetOn, A::Query, false},       {2, R::PresetOn, A::Query, false},
                    {3, R::PresetOn, A::Query, false},       {4, R::PresetOn, A::Query, false},
                    {5, R::PresetOn, A::Query, false},       {0, R::Expert, A::Query, false},
                    {6, R::PresetOn, A::Query, false},       {19, R::PresetOn, A::Query, false},
                    {7, R::PresetOn, A::Query, false},       {21, R::PresetOn, A::Query, false},
                    {22, R::PresetOff, A::Query, false},     {23, R::PresetOff, A::Query, false},
                    {24, R::PresetOff, A::Query, false},     {26, R::PresetOff, A::Query, false},
                    {27, R::PresetOff, A::Query, true},      {9, R::PresetOn, A::ServiceStartType, false},
                    {10, R::PresetOn, A::ServiceStartType, false},
                    {11, R::PresetOn, A::ServiceStartType, false},
                    {12, R::Expert, A::ServiceStartType, false},
                    {8, R::PresetOn, A::Query, false},       {14, R::Choice, A::Query, false},
                    {15, R::Choice, A::Query, false},        {16, R::GoneWithAccount, A::Nothing, false},
                    // The policies of Windows 10 and 11, after the listed ones
                    // in the tree's order.
                    {28, R::PresetOn, A::Query, false},      {29, R::PresetOn, A::Query, false},
                    {30, R::PresetOn, A::Query, false},      {31, R::PresetOn, A::Query, false},
                    {32, R::PresetOff, A::Query, false},     {33, R::PresetOn, A::Query, false},
                    {34, R::PresetOn, A::Query, false},      {35, R::PresetOn, A::Query, false},
                    {36, R::PresetOn, A::Query, false},      {37, R::PresetOff, A::Query, false},
                    {38, R::PresetOff, A::Query, false},     {39, R::PresetOn, A::Query, false},
                    {40, R::PresetOn, A::Query, false},      {41, R::PresetOn, A::Query, false},
                    {42, R::PresetOff, A::Query, false},
                });
}

// Every item of the tree is in the plan once, under its own category; only
// the one whose tweak does nothing is never asked.
TEST(RefreshPlan, EveryTreeItemIsAskedOnce) {
    const RefreshPlan& plan = StatusRefreshPlan();
    const TreeCategoryRow* categories = TreeCategories();
    for (int c = 0; c < kCategoryCount; ++c) {
        for (std::size_t r = 0; r < categories[c].itemCount; ++r) {
            const TreeItemRow& row = categories[c].items[r];
            SCOPED_TRACE(row.id);
            int seen = 0;
            for (int i = 0; i < plan.count; ++i) {
                if (plan.steps[i].id != row.id) continue;
                ++seen;
                EXPECT_EQ(plan.steps[i].category, c);
            }
            const ql::CatalogEntry* entry = ql::FindCatalogEntry(row.id);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(seen, entry->kind == ql::TweakKind::NoAction ? 0 : 1);
        }
    }
}

// A row added to the tree is asked although no order names it: after the
// listed ones, by the rule its kind and initial state give, and the rows
// before it keep their order.
TEST(RefreshPlan, ARowTheOrderLeavesOutIsAskedLast) {
    struct Case {
        const char* name;
        TreeItemRow added;
        Want want;
    };
    const Case cases[] = {
        {"a ticked check box", {90, 20, K::Check, true, P::Always}, {20, R::PresetOn, A::Query, false}},
        {"an unticked check box", {90, 18, K::Check, false, P::Always}, {18, R::PresetOff, A::Query, false}},
        {"a ticked service item", {90, 25, K::Check, true, P::Always},
         {25, R::PresetOn, A::ServiceStartType, false}},
        {"an expert item", {90, 17, K::Expert, false, P::Always}, {17, R::Expert, A::Query, false}},
        {"an item shown with Office XP", {90, 20, K::Check, true, P::OfficeXp},
         {20, R::PresetOn, A::Query, true}},
    };
    const RefreshPlan& dialog = StatusRefreshPlan();
    const std::vector<TweakId> order = IdsOf(dialog);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TreeCategoryRow> layout(TreeCategories(), TreeCategories() + kCategoryCount);
        layout.push_back(TreeCategoryRow{99, &c.added, 1});
        const RefreshPlan plan = MakeRefreshPlan(layout.data(), static_cast<int>(layout.size()), order.data(),
                                                 static_cast<int>(order.size()));
        std::vector<Want> want;
        for (int i = 0; i < dialog.count; ++i) {
            const RefreshStep& s = dialog.steps[i];
            want.push_back(Want{s.id, s.rule, s.ask, s.onlyWithOfficeXp});
        }
        want.push_back(c.want);
        ExpectSteps(plan, want);
        EXPECT_EQ(plan.steps[plan.count - 1].category, kCategoryCount);
    }
}

// The order decides only where a row goes: unknown, repeated and
// out-of-range ids in it are passed over, and no row comes twice.
TEST(RefreshPlan, OrderNamesOnlyWhereRowsGo) {
    const TreeItemRow first[] = {{1, 3, K::Check, true, P::Always}, {2, 13, K::Radio, true, P::Always},
                                 {3, 14, K::Radio, false, P::Always}};
    const TreeItemRow second[] = {{4, 22, K::Check, false, P::Always},
                                  {5, 16, K::Check, false, P::SupportAccount}};
    const TreeCategoryRow layout[] = {{10, first, 3}, {11, second, 2}};
    struct Case {
        const char* name;
        std::vector<TweakId> order;
        std::vector<TweakId> asked;
    };
    const Case cases[] = {
        {"no order: the tree's", {}, {3, 14, 22, 16}},
        {"reversed", {16, 22, 14, 3}, {16, 22, 14, 3}},
        {"partly", {22}, {22, 3, 14, 16}},
        {"repeats and strangers", {22, 22, 5, -1, 1000, 14, 22}, {22, 14, 3, 16}},
        {"the no-action item named", {13, 3}, {3, 14, 22, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RefreshPlan plan = MakeRefreshPlan(layout, 2, c.order.data(), static_cast<int>(c.order.size()));
        EXPECT_EQ(IdsOf(plan), c.asked);
        for (int i = 0; i < plan.count; ++i) {
            EXPECT_EQ(plan.steps[i].category, plan.steps[i].id == 22 || plan.steps[i].id == 16 ? 1 : 0)
                << plan.steps[i].id;
        }
    }
    const RefreshPlan plan = MakeRefreshPlan(layout, 2, nullptr, 0);
    ExpectSteps(plan, {{3, R::PresetOn, A::Query, false},
                       {14, R::Choice, A::Query, false},
                       {22, R::PresetOff, A::Query, false},
                       {16, R::GoneWithAccount, A::Nothing, false}});
}

// The unlock command takes the scheduler's item before the Alexa entry, and
// every expert item of the tree.
TEST(RefreshPlan, ExpertItemsUnlockSchedulerFirst) {
    TweakId experts[kTweakSlotCount];
    const int count = ExpertItemsInUnlockOrder(experts);
    EXPECT_EQ(std::vector<TweakId>(experts, experts + count), (std::vector<TweakId>{12, 0}));
    const TreeCategoryRow* categories = TreeCategories();
    for (int c = 0; c < kCategoryCount; ++c) {
        for (std::size_t r = 0; r < categories[c].itemCount; ++r) {
            const TreeItemRow& row = categories[c].items[r];
            const bool listed = std::find(experts, experts + count, row.id) != experts + count;
            EXPECT_EQ(listed, row.kind == K::Expert) << row.id;
        }
    }
}

// A time server choice marks internet time, then the time service, each
// asked as the refresh asks it: both must be steps of the plan.
TEST(RefreshPlan, TimeServerItemsAreInternetTimeThenTheTimeService) {
    const TweakId* items = nullptr;
    const int count = TimeServerItems(&items);
    ASSERT_EQ(std::vector<TweakId>(items, items + count), (std::vector<TweakId>{21, 11}));
    const RefreshPlan& plan = StatusRefreshPlan();
    const struct {
        TweakId id;
        RefreshAsk ask;
    } want[] = {{21, A::Query}, {11, A::ServiceStartType}};
    for (const auto& w : want) {
        int seen = 0;
        for (int i = 0; i < plan.count; ++i) {
            if (plan.steps[i].id != w.id) continue;
            ++seen;
            EXPECT_TRUE(plan.steps[i].ask == w.ask) << w.id;
        }
        EXPECT_EQ(seen, 1) << w.id;
    }
    // The time server dialog writes where these items write back: one of them
    // names the time type's key, one the time service.
    std::vector<std::string> keys, services;
    for (int i = 0; i < count; ++i) {
        if (const ql::ValueWrite* w = ql::FindRestoreWrite(items[i])) keys.push_back(w->key);
        if (const ql::ServiceTweak* s = ql::FindServiceTweak(items[i])) services.push_back(s->name);
    }
    EXPECT_EQ(keys, std::vector<std::string>{"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters"});
    EXPECT_EQ(services, std::vector<std::string>{"W32Time"});
}

}  // namespace
