// The catalog's own rows: which ids it holds, in which order, with which
// tree label (string-table id) and kind of action.
#include <gtest/gtest.h>

#include <vector>

#include "engine/catalog.h"

using namespace ql;

namespace {

TEST(Catalog, IdsLabelsAndKinds) {
    using K = TweakKind;
    const struct {
        TweakId id;
        int label;
        TweakKind kind;
    } want[] = {
        {0, 27, K::KeyDeletion},    {1, 2, K::RegistryValue},   {2, 3, K::RegistryValue},
        {3, 4, K::RegistryValue},   {4, 6, K::RegistryValue},   {5, 7, K::RegistryValue},
        {6, 10, K::RegistryValue},  {7, 11, K::RegistryValue},  {8, 13, K::RegistryValue},
        {9, 16, K::Service},        {10, 17, K::Service},       {11, 18, K::Service},
        {12, 26, K::Service},       {13, 35, K::NoAction},      {14, 20, K::ValueDeletion},
        {15, 21, K::Program},       {16, 22, K::Program},       {19, 8, K::RegistryValue},
        {21, 12, K::RegistryValue}, {22, 28, K::RegistryValue}, {23, 29, K::RegistryValue},
        {24, 30, K::RegistryValue}, {25, 0, K::Service},        {26, 36, K::Policy},
        {27, 37, K::Policy},
    };
    ASSERT_EQ(sizeof want / sizeof want[0], static_cast<std::size_t>(CatalogEnd() - CatalogBegin()));
    const CatalogEntry* e = CatalogBegin();
    for (const auto& w : want) {
        SCOPED_TRACE(w.id);
        EXPECT_EQ(w.id, e->id);
        EXPECT_EQ(w.label, e->labelString);
        EXPECT_TRUE(w.kind == e->kind);
        EXPECT_EQ(e, FindCatalogEntry(w.id));
        ++e;
    }
    for (TweakId id : {17, 18, 20, 28, 100, -1}) EXPECT_EQ(nullptr, FindCatalogEntry(id)) << id;
}

}  // namespace
