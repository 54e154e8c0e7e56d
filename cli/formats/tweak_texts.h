// What the reports and the files for other computers say of a tweak beyond
// what its run recorded: its label, why apply passes it by, and the notes a
// file for other computers carries. The catalog knows these, the formats do
// not: the companion hands them in (CatalogTexts, cli/run/catalog_texts.h).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/tweak_id.h"

namespace qlcli {

// The string table: text of a string id, empty when there is none.
using LabelFn = std::function<std::string(int)>;

struct TweakTexts {
    // The tree label; "" for an id without one.
    std::function<std::string(TweakId)> label;
    // Why apply passes the id by; "" where it acts on it.
    std::function<std::string(TweakId)> skip;
    // For the id at position tag of the record: what a file for other
    // computers notes of it, in UTF-8, one sentence each.
    std::function<std::vector<std::string>(TweakId, const ql::ChangeRecord&, int)> notes;

    std::string Label(TweakId id) const { return label ? label(id) : std::string(); }
    std::string Skip(TweakId id) const { return skip ? skip(id) : std::string(); }
    std::vector<std::string> Notes(TweakId id, const ql::ChangeRecord& record, int tag) const {
        return notes ? notes(id, record, tag) : std::vector<std::string>();
    }
};

// "1 Lizenzen nicht automatisch erwerben", or "25" alone.
std::string TweakTitle(TweakId id, const TweakTexts& texts);

}  // namespace qlcli
