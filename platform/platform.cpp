#include "platform/platform.h"

namespace ql {

Platform& CurrentPlatform() {
    static Platform current;
    return current;
}

static std::string& TitleStorage() {
    static std::string title;
    return title;
}

const std::string& AppTitle() { return TitleStorage(); }
void SetAppTitle(const std::string& title) { TitleStorage() = title; }

int ShowMessage(const char* text, std::uint32_t type) {
    return Prompts().Show(0, text, AppTitle().c_str(), type);
}

}  // namespace ql
