// The catalog's numbers as the companion names them in a message: runs of
// consecutive ids, "0-16, 19, 21-27" for a catalog of 0 to 16, 19 and 21 to
// 27. Built from the catalog, so that a test of the message follows it.
#pragma once
#include <string>

#include "engine/catalog.h"

namespace qltest {

inline std::string CatalogRuns() {
    std::string out;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd();) {
        const TweakId first = e->id;
        TweakId last = first;
        for (++e; e != ql::CatalogEnd() && e->id == last + 1; ++e) last = e->id;
        if (!out.empty()) out += ", ";
        out += std::to_string(first);
        if (last != first) out += "-" + std::to_string(last);
    }
    return out;
}

// "(the catalog holds 0-16, 19, 21-27)"
inline std::string CatalogHolds() { return "(the catalog holds " + CatalogRuns() + ")"; }

// "(ids are the numbers 0 to 27)": the ids run from the catalog's first to its last.
inline std::string IdRange() {
    return "(ids are the numbers " + std::to_string(ql::kFirstTweak) + " to " + std::to_string(ql::kLastTweak) + ")";
}

}  // namespace qltest
