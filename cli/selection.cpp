#include "cli/selection.h"

#include "cli/formats/text.h"
#include "engine/catalog.h"
#include "engine/catalog_layout.h"
#include "base/names.h"

namespace qlcli {

namespace {

// "0-16, 19, 21-27": the numbers the catalog holds.
std::string CatalogRanges() {
    std::string out;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
        const bool follows = e != ql::CatalogBegin() && (e - 1)->id == e->id - 1;
        const bool followed = e + 1 != ql::CatalogEnd() && (e + 1)->id == e->id + 1;
        if (follows && followed) continue;
        if (follows) {
            out += "-" + std::to_string(e->id);
        } else {
            out += (out.empty() ? "" : ", ") + std::to_string(e->id);
        }
    }
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool ParseCatalogId(const std::string& word, TweakId* id, std::string* error) {
    const std::string range = "0 to " + std::to_string(ql::kLastTweak);
    int v = 0;
    bool ok = !word.empty() && word.size() <= 3;
    for (char c : word) {
        if (c < '0' || c > '9') ok = false;
        if (ok) v = v * 10 + (c - '0');
    }
    if (!ok || v > ql::kLastTweak) {
        *error = "bad id \"" + word + "\" (ids are the numbers " + range + ")";
        return false;
    }
    // A free number does nothing anywhere; asking for it is a slip.
    if (!ql::FindCatalogEntry(v)) {
        *error = "bad id \"" + word + "\": no tweak has that number (the catalog holds " + CatalogRanges() + ")";
        return false;
    }
    *id = v;
    return true;
}

std::vector<TweakId> RecommendedIds() {
    bool on[ql::kTweakSlots] = {};
    const TreeCategoryRow* categories = TreeCategories();
    for (int c = 0; c < ql::kCategoryCount; ++c) {
        for (std::size_t i = 0; i < categories[c].itemCount; ++i) {
            const TreeItemRow& item = categories[c].items[i];
            if (item.initiallyOn && item.kind != TreeItemKind::Radio) on[item.id] = true;
        }
    }
    std::vector<TweakId> ids;
    for (TweakId id = 0; id <= ql::kLastTweak; ++id) {
        if (on[id]) ids.push_back(id);
    }
    return ids;
}

bool SelectionWord(const std::string& word, std::vector<TweakId>* out) {
    if (ql::SameName(word, "all")) {
        for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) out->push_back(e->id);
        return true;
    }
    if (ql::SameName(word, "recommended")) {
        for (TweakId id : RecommendedIds()) out->push_back(id);
        return true;
    }
    return false;
}

bool ParseIdFile(const std::string& text, std::vector<TweakId>* out, std::string* error) {
    std::vector<TweakId> ids;
    std::size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    for (int line = 1; start <= text.size(); ++line) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string content = text.substr(start, end - start);
        const std::size_t hash = content.find('#');
        if (hash != std::string::npos) content.resize(hash);
        std::size_t a = 0, b = content.size();
        while (a < b && IsBlank(content[a])) ++a;
        while (b > a && IsBlank(content[b - 1])) --b;
        content = content.substr(a, b - a);
        if (!content.empty()) {
            TweakId id = 0;
            std::string why;
            if (!ParseCatalogId(EscapeControls(content), &id, &why)) {
                *error = "line " + std::to_string(line) + ": " + why;
                return false;
            }
            ids.push_back(id);
        }
        if (end == text.size()) break;
        start = end + 1;
    }
    *out = std::move(ids);
    return true;
}

}  // namespace qlcli
