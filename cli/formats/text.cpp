#include "cli/formats/text.h"

#include <cstdint>
#include <cstdio>

#include "cli/formats/reg_text.h"

namespace qlcli {

namespace {

Decoder g_decoder = nullptr;

// The length of the UTF-8 sequence at text[i], 0 when it is not one.
std::size_t SequenceLength(const std::string& text, std::size_t i, std::uint32_t* cp) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    }
    std::size_t n = 0;
    std::uint32_t v = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        n = 2, v = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 3, v = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 4, v = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        v = (v << 6) | (b & 0x3F);
    }
    // Overlong forms would let a control character hide.
    if (v < min || v > 0x10FFFF) return 0;
    *cp = v;
    return n;
}

// A UTF-16 code unit without its partner, as the conversion from the
// registry's UTF-16 keeps it (three bytes from 0xED): no character at all.
bool IsSurrogate(std::uint32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

void AppendEscape(std::string* out, std::uint32_t cp, bool raw) {
    char buf[12];
    switch (cp) {
        case '\r': *out += "\\r"; return;
        case '\n': *out += "\\n"; return;
        case '\t': *out += "\\t"; return;
        default: break;
    }
    if (raw || cp < 0x80) {
        std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
    } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
    }
    *out += buf;
}

std::string Escape(const std::string& text, bool keepLines) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = SequenceLength(text, i, &cp);
        if (n == 0) {
            AppendEscape(&out, static_cast<unsigned char>(text[i]), true);
            ++i;
            continue;
        }
        const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (IsSurrogate(cp)) {
            out += kReplacement;
        } else if (control && !(keepLines && cp == '\n')) {
            AppendEscape(&out, cp, false);
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    return out;
}

}  // namespace

void SetSystemDecoder(Decoder decoder) { g_decoder = decoder; }

std::string Utf8FromSystem(const std::string& narrow) {
    return g_decoder ? g_decoder(narrow) : Utf8From1252(narrow);
}

std::string EscapeControls(const std::string& utf8) { return Escape(utf8, false); }

std::string EscapeControlsKeepingLines(const std::string& utf8) { return Escape(utf8, true); }

std::string SystemText(const std::string& narrow) { return EscapeControls(Utf8FromSystem(narrow)); }

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    char buf[8];
    for (std::size_t i = 0; i < utf8.size();) {
        std::uint32_t cp = 0;
        const std::size_t n = SequenceLength(utf8, i, &cp);
        if (n == 0) {
            // Not UTF-8: the document stays valid, the byte shows as lost.
            out += "\\ufffd";
            ++i;
            continue;
        }
        // The C1 controls (U+0080..U+009F) are escaped too: JSON allows them
        // raw, but a terminal showing it may act on them. A lone surrogate
        // is kept as what it is, in the one form strict JSON allows.
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || IsSurrogate(cp)) {
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
            out += buf;
        } else {
            out.append(utf8, i, n);
        }
        i += n;
    }
    return out + "\"";
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(start, nl - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = nl + 1;
    }
    return lines;
}

}  // namespace qlcli
