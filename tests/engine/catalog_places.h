// Every registry place the catalog names, with the view it gives it: the
// places of its steps (and the keys its chains make and its key deletions
// take) and those of its probes. Fixtures that lay
// a system out per view take the views from here.
#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/catalog.h"

namespace qltest {

struct CatalogPlace {
    ql::RegKey root;
    std::string key;
    ql::PlaceView view;
};

std::vector<CatalogPlace> CatalogPlaces();

// The views of the places that key is or lies below (names compared as the
// registry compares them). Empty where no place covers it.
std::set<ql::PlaceView> CatalogViews(ql::RegKey root, const std::string& key);

// The roots through which a 32-bit caller of a 64-bit system reaches key where
// the catalog reads it: one per view of CatalogViews, in the engine's order;
// root itself where no place covers it.
std::vector<ql::RegKey> CatalogRoots(ql::RegKey root, const std::string& key);

// The one view of key: Shared where no place covers it.
ql::PlaceView CatalogView(ql::RegKey root, const std::string& key);

}  // namespace qltest
