// The catalog's ids as the companion's messages spell them, built from the
// catalog so that a test does not restate where it ends.
#pragma once
#include <string>

#include "engine/catalog.h"

namespace qltest {

// The numbers the catalog holds, in runs of consecutive ids: "0-16, 19, 21-27"
// for today's catalog.
inline std::string CatalogRuns() {
    std::string runs;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd();) {
        const ql::CatalogEntry* last = e;
        while (last + 1 != ql::CatalogEnd() && (last + 1)->id == last->id + 1) ++last;
        runs += (runs.empty() ? "" : ", ") + std::to_string(e->id) + (last == e ? "" : "-" + std::to_string(last->id));
        e = last + 1;
    }
    return runs;
}

// "(the catalog holds 0-16, 19, 21-27)"
inline std::string CatalogHolds() { return "(the catalog holds " + CatalogRuns() + ")"; }

// "(ids are the numbers 0 to 27)": the ids run from the catalog's first to its last.
inline std::string IdRange() {
    return "(ids are the numbers " + std::to_string(ql::kFirstTweak) + " to " + std::to_string(ql::kLastTweak) + ")";
}

}  // namespace qltest
