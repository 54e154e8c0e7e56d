#include "tests/engine/catalog_places.h"

#include <algorithm>

#include "base/names.h"

namespace qltest {

using namespace ql;

namespace {

bool AtOrBelow(const std::string& path, const std::string& base) {
    const auto p = SplitKeyPath(path), b = SplitKeyPath(base);
    if (p.size() < b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (!SameName(p[i], b[i])) return false;
    }
    return true;
}

}  // namespace

std::vector<CatalogPlace> CatalogPlaces() {
    namespace cat = ::ql::catalog;
    // The probes' places, which no step names.
    std::vector<CatalogPlace> places = {
        {kLocalMachine, cat::kWindowsNtKey, cat::kWindowsNtView},
        {kLocalMachine, cat::kOfficeInstallKey, cat::kOfficeInstallView},
    };
    for (const Step* s = StepsBegin(); s != StepsEnd(); ++s) {
        if (!s->key) continue;  // a service, program or condition step
        places.push_back({s->root, s->key, s->view});
        // The key a chain makes, and the subkey a key deletion takes.
        if (s->kind == StepKind::KeyChain && s->value) places.push_back({s->root, s->value, s->view});
        if (s->kind == StepKind::DeleteKey && s->value) {
            places.push_back({s->root, std::string(s->key) + "\\" + s->value, s->view});
        }
    }
    return places;
}

std::set<PlaceView> CatalogViews(RegKey root, const std::string& key) {
    std::set<PlaceView> views;
    for (const CatalogPlace& p : CatalogPlaces()) {
        if (PlainRoot(p.root) == PlainRoot(root) && AtOrBelow(key, p.key)) views.insert(p.view);
    }
    return views;
}

std::vector<RegKey> CatalogRoots(RegKey root, const std::string& key) {
    std::set<PlaceView> views = CatalogViews(root, key);
    if (views.empty()) views.insert(PlaceView::Shared);
    std::vector<RegKey> roots;
    for (PlaceView view : views) {
        const PlaceRoots r = RootsOf(root, view, true);
        for (int i = 0; i < r.count; ++i) {
            if (std::find(roots.begin(), roots.end(), r.root[i]) == roots.end()) roots.push_back(r.root[i]);
        }
    }
    return roots;
}

PlaceView CatalogView(RegKey root, const std::string& key) {
    const std::set<PlaceView> views = CatalogViews(root, key);
    return views.empty() ? PlaceView::Shared : *views.begin();
}

}  // namespace qltest
