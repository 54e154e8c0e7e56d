#include "tests/engine/catalog_places.h"

#include "platform/names.h"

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
    std::vector<CatalogPlace> places = {
        {kLocalMachine, cat::kAlexaKey, cat::kAlexaView},
        {kCurrentUser, cat::kRunKey, cat::kRunView},
        {kClassesRoot, cat::kMessengerServerKey, cat::kMessengerServerView},
        {kCurrentUser, cat::kPschedBase, cat::kPschedView},
        {kLocalMachine, cat::kWindowsNtKey, cat::kWindowsNtView},
        {kLocalMachine, cat::kOfficeInstallKey, cat::kOfficeInstallView},
    };
    for (const auto& p : cat::kOfficePlaces) places.push_back({p.root, p.key, p.view});
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        for (const ValueWrite* w : {FindApplyWrite(e->id), FindRestoreWrite(e->id)}) {
            if (w) places.push_back({w->root, w->key, w->view});
        }
        for (const ValueRef* r : {FindQueryAbsence(e->id), FindRestoreDeletion(e->id)}) {
            if (r) places.push_back({r->root, r->key, r->view});
        }
        if (const ValueCompare* c = FindQueryCompare(e->id)) places.push_back({c->root, c->key, c->view});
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

PlaceView CatalogView(RegKey root, const std::string& key) {
    const std::set<PlaceView> views = CatalogViews(root, key);
    return views.empty() ? PlaceView::Shared : *views.begin();
}

}  // namespace qltest
