#include "cli/formats/tweak_texts.h"

namespace qlcli {

std::string TweakTitle(TweakId id, const TweakTexts& texts) {
    const std::string label = texts.Label(id);
    return label.empty() ? std::to_string(id) : std::to_string(id) + " " + label;
}

}  // namespace qlcli
