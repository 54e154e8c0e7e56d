#include "formats/run_facts.h"

namespace qlcli {

const char* EffectWord(EffectState state) {
    switch (state) {
        case EffectState::InEffect: return "yes";
        case EffectState::NotInEffect: return "no";
        case EffectState::NotApplicable: return "n/a";
    }
    return "no";
}

}  // namespace qlcli
