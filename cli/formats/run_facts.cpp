#include "cli/formats/run_facts.h"

#include "cli/formats/text.h"

namespace qlcli {

const char* EffectWord(EffectState state) {
    switch (state) {
        case EffectState::InEffect: return "yes";
        case EffectState::NotInEffect: return "no";
        case EffectState::NotApplicable: return "n/a";
    }
    return "no";
}

std::string ReEnabledText(const ReEnabled& r) {
    // The minute as an administrator reads it: "2027-01-03 10:00".
    const std::string when = r.time.size() >= 16 ? r.time.substr(0, 10) + " " + r.time.substr(11, 5) : r.time;
    return "re-enabled since " + when + " (run " + r.run + ")";
}

std::string ReEnabledJson(const ReEnabled& r) {
    if (r.run.empty()) return "null";
    return "{\"since\":" + JsonString(r.time) + ",\"run\":" + JsonString(r.run) + "}";
}

}  // namespace qlcli
