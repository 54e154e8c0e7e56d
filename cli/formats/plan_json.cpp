#include "cli/formats/plan_json.h"

#include "cli/formats/change_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"

namespace qlcli {

namespace {

std::string OrNull(const std::string& text) { return text.empty() ? "null" : JsonString(text); }

// The same marks as the text: a change, a call left out because its place
// is already so, a call that changes nothing (with the system's answer), or
// what follows a program start.
std::string StepJson(const ql::RecordedChange& c) {
    const bool already = c.alreadySo;
    const bool wait = c.kind == ql::ChangeKind::Wait && !already;
    const bool change = !already && (c.assumed || c.effective);
    const char* kind = already ? "already" : wait ? "then" : change ? "change" : "no effect";
    std::string j = "{\"kind\":\"" + std::string(kind) + "\",\"call\":" + JsonString(ChangeText(c));
    if (!wait) {
        j += ",\"now\":" + OrNull(PriorText(c)) +
             ",\"result\":" + (already || change ? std::string("null") : JsonString(ResultText(c.result)));
    }
    return j + "}";
}

}  // namespace

std::string PlanJson(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, const TweakTexts& texts,
                     const std::vector<std::string>& passBy, const std::vector<bool>& pending) {
    std::string out = "{\"plan\":[\n";
    std::size_t next = 0;
    const auto& changes = record.changes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        out += "{\"id\":" + std::to_string(ids[i]) + ",\"label\":" + JsonString(texts.Label(ids[i])) +
               ",\"skipped\":" + OrNull(i < passBy.size() ? passBy[i] : texts.Skip(ids[i])) +
               ",\"pending\":" + (i < pending.size() && pending[i] ? "true" : "false") + ",\"steps\":[";
        bool first = true;
        for (; next < changes.size() && changes[next].tag == static_cast<int>(i); ++next) {
            out += (first ? "" : ",") + StepJson(changes[next]);
            first = false;
        }
        out += i + 1 < ids.size() ? "]},\n" : "]}\n";
    }
    return out + "]}\n";
}

}  // namespace qlcli
