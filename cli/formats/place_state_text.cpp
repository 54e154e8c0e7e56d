#include "cli/formats/place_state_text.h"

#include "base/text_forms.h"
#include "cli/formats/text.h"

namespace qlcli {

namespace {

// The longest text a line shows whole; longer values as bytes.
constexpr std::size_t kMaxTextChars = 48;

std::string ValueShown(std::uint32_t type, const Bytes& data) {
    if (type == ql::kRegSz && data.size() % 2 == 0) {
        // Text as the wide calls hold it, whatever the code pages can show:
        // one terminating NUL and none inside, no longer than a line allows.
        const std::string utf8 = ql::Utf8FromUtf16(data);
        std::size_t chars = 0;
        for (char ch : utf8) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        if (!utf8.empty() && utf8.find('\0') == utf8.size() - 1 && chars <= kMaxTextChars + 1) {
            std::string quoted = "REG_SZ \"";
            for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
                if (utf8[i] == '"' || utf8[i] == '\\') quoted += '\\';
                quoted += utf8[i];
            }
            return EscapeControls(quoted) + "\"";
        }
    }
    // Anything else as its exact bytes.
    return ValueText(type, data, kMaxTextChars);
}

}  // namespace

const char* ServiceStateWord(std::uint32_t state) {
    switch (state) {
        case ql::kStateStopped: return "stopped";
        case ql::kStateStartPending: return "starting";
        case ql::kStateStopPending: return "stopping";
        case ql::kStateRunning: return "running";
        case ql::kStateUnknown: return "state unknown";
        default: return "paused";
    }
}

std::string StateText(const PlaceState& s) {
    switch (s.kind) {
        case PlaceKind::Absent: return "absent";
        case PlaceKind::Key: return "present";
        case PlaceKind::Value: return ValueShown(s.number, s.data);
        case PlaceKind::StartType: return StartTypeText(s.number);
        case PlaceKind::Service: return ServiceStateWord(s.number);
        case PlaceKind::Unknown: break;
    }
    return s.error ? "unreadable: " + ResultText(s.error) : std::string("unreadable");
}

// The whole text of a REG_SZ that is one terminated text, in UTF-8.
bool WholeText(const PlaceState& s, std::string* text) {
    if (s.number != ql::kRegSz || s.data.size() % 2 != 0) return false;
    *text = ql::Utf8FromUtf16(s.data);
    if (text->empty() || text->find('\0') != text->size() - 1) return false;
    text->pop_back();
    return true;
}

std::string StateJson(const PlaceState& s) {
    std::string text;
    switch (s.kind) {
        case PlaceKind::Absent: return "{\"kind\":\"absent\"}";
        case PlaceKind::Key: return "{\"kind\":\"present\"}";
        case PlaceKind::Value:
            return "{\"kind\":\"value\",\"type\":" + std::to_string(s.number) + ",\"typeName\":" +
                   JsonString(TypeName(s.number)) + ",\"data\":\"" + Hex(s.data) + "\",\"shown\":" +
                   JsonString(StateText(s)) + (WholeText(s, &text) ? ",\"text\":" + JsonString(text) : std::string()) +
                   "}";
        case PlaceKind::StartType:
            return "{\"kind\":\"startType\",\"startType\":" + std::to_string(s.number) + ",\"shown\":" +
                   JsonString(StateText(s)) + "}";
        case PlaceKind::Service:
            return std::string("{\"kind\":\"service\",\"service\":") + JsonString(ServiceStateWord(s.number)) + "}";
        case PlaceKind::Unknown: break;
    }
    return "{\"kind\":\"unreadable\",\"error\":" + std::to_string(s.error) + "}";
}

PlaceState NarrowValueState(std::uint32_t type, const Bytes& narrow) {
    if (!ql::IsTextType(type)) return PlaceState::ValueOf(type, narrow);
    Bytes wide;
    const std::string utf8 = Utf8From1252(std::string(narrow.begin(), narrow.end()));
    if (!ql::Utf16FromUtf8(utf8, &wide)) return PlaceState::ValueOf(type, narrow);
    return PlaceState::ValueOf(type, wide);
}

}  // namespace qlcli
