#include "tests/cli/json_reader.h"

namespace qltest {

namespace {

class Reader {
public:
    explicit Reader(const std::string& s) : m_s(s) {}

    bool Document(Json* out, std::string* error) {
        Blanks();
        if (!Value(out, 0)) return Error(error);
        Blanks();
        if (m_at != m_s.size()) {
            m_why = "text after the value";
            return Error(error);
        }
        return true;
    }

private:
    bool Error(std::string* error) {
        *error = "at byte " + std::to_string(m_at) + ": " + (m_why.empty() ? "bad value" : m_why);
        return false;
    }
    void Blanks() {
        while (m_at < m_s.size() && (m_s[m_at] == ' ' || m_s[m_at] == '\t' || m_s[m_at] == '\n' || m_s[m_at] == '\r')) ++m_at;
    }
    bool Word(const char* w) {
        const std::string word(w);
        if (m_s.compare(m_at, word.size(), word) != 0) return false;
        m_at += word.size();
        return true;
    }
    bool Value(Json* out, int depth) {
        if (depth > 64) return Fail("nested too deep");
        if (m_at >= m_s.size()) return Fail("end of text");
        const char c = m_s[m_at];
        if (c == '{') return Object(out, depth);
        if (c == '[') return Array(out, depth);
        if (c == '"') {
            out->type = Json::Type::String;
            return String(&out->text);
        }
        if (Word("true")) {
            out->type = Json::Type::Bool;
            out->boolean = true;
            return true;
        }
        if (Word("false")) {
            out->type = Json::Type::Bool;
            return true;
        }
        if (Word("null")) return true;
        return Number(out);
    }
    bool Fail(const char* why) {
        m_why = why;
        return false;
    }
    bool Digits() {
        const std::size_t start = m_at;
        while (m_at < m_s.size() && m_s[m_at] >= '0' && m_s[m_at] <= '9') ++m_at;
        return m_at > start;
    }
    bool Number(Json* out) {
        const std::size_t start = m_at;
        if (m_at < m_s.size() && m_s[m_at] == '-') ++m_at;
        if (m_at < m_s.size() && m_s[m_at] == '0') {
            ++m_at;
        } else if (!Digits()) {
            return Fail("not a value");
        }
        if (m_at < m_s.size() && m_s[m_at] == '.') {
            ++m_at;
            if (!Digits()) return Fail("digits after the point");
        }
        if (m_at < m_s.size() && (m_s[m_at] == 'e' || m_s[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_s.size() && (m_s[m_at] == '+' || m_s[m_at] == '-')) ++m_at;
            if (!Digits()) return Fail("digits in the exponent");
        }
        out->type = Json::Type::Number;
        out->number = std::stod(m_s.substr(start, m_at - start));
        return true;
    }
    static void PutUtf8(std::uint32_t cp, std::string* out) {
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            *out += static_cast<char>(0xC0 | (cp >> 6));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *out += static_cast<char>(0xE0 | (cp >> 12));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            *out += static_cast<char>(0xF0 | (cp >> 18));
            *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    bool Hex4(std::uint32_t* v) {
        if (m_at + 4 > m_s.size()) return Fail("short \\u escape");
        *v = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = m_s[m_at++];
            *v <<= 4;
            if (h >= '0' && h <= '9') *v |= h - '0';
            else if (h >= 'a' && h <= 'f') *v |= h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') *v |= h - 'A' + 10;
            else return Fail("bad \\u escape");
        }
        return true;
    }
    // One UTF-8 sequence, checked: no overlong forms, no surrogates.
    bool Utf8(std::string* out) {
        const auto b = static_cast<unsigned char>(m_s[m_at]);
        int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
        if (b >= 0xF5 || more < 0) return Fail("bad UTF-8");
        if (m_at + more >= m_s.size()) return Fail("cut UTF-8");
        std::uint32_t cp = b & (0x3F >> more);
        for (int i = 1; i <= more; ++i) {
            const auto c = static_cast<unsigned char>(m_s[m_at + i]);
            if ((c & 0xC0) != 0x80) return Fail("bad UTF-8");
            cp = (cp << 6) | (c & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return Fail("bad UTF-8");
        }
        out->append(m_s, m_at, more + 1);
        m_at += more + 1;
        return true;
    }
    bool String(std::string* out) {
        ++m_at;
        for (;;) {
            if (m_at >= m_s.size()) return Fail("string not ended");
            const auto c = static_cast<unsigned char>(m_s[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c < 0x20) return Fail("control character in a string");
            if (c >= 0x80) {
                if (!Utf8(out)) return false;
                continue;
            }
            ++m_at;
            if (c != '\\') {
                *out += static_cast<char>(c);
                continue;
            }
            if (m_at >= m_s.size()) return Fail("string not ended");
            const char e = m_s[m_at++];
            switch (e) {
                case '"': *out += '"'; break;
                case '\\': *out += '\\'; break;
                case '/': *out += '/'; break;
                case 'b': *out += '\b'; break;
                case 'f': *out += '\f'; break;
                case 'n': *out += '\n'; break;
                case 'r': *out += '\r'; break;
                case 't': *out += '\t'; break;
                case 'u': {
                    std::uint32_t cp = 0;
                    if (!Hex4(&cp)) return false;
                    if (cp >= 0xDC00 && cp <= 0xDFFF) return Fail("lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        std::uint32_t low = 0;
                        if (!Word("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) {
                            return Fail("high surrogate without its low half");
                        }
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    PutUtf8(cp, out);
                    break;
                }
                default: return Fail("bad escape");
            }
        }
    }
    bool Array(Json* out, int depth) {
        out->type = Json::Type::Array;
        ++m_at;
        Blanks();
        if (m_at < m_s.size() && m_s[m_at] == ']') {
            ++m_at;
            return true;
        }
        for (;;) {
            Blanks();
            Json item;
            if (!Value(&item, depth + 1)) return false;
            out->items.push_back(std::move(item));
            Blanks();
            if (m_at < m_s.size() && m_s[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_s.size() && m_s[m_at] == ']') {
                ++m_at;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }
    bool Object(Json* out, int depth) {
        out->type = Json::Type::Object;
        ++m_at;
        Blanks();
        if (m_at < m_s.size() && m_s[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            Blanks();
            if (m_at >= m_s.size() || m_s[m_at] != '"') return Fail("member name expected");
            std::string name;
            if (!String(&name)) return false;
            if (out->Has(name)) return Fail("member given twice");
            Blanks();
            if (m_at >= m_s.size() || m_s[m_at] != ':') return Fail("':' expected");
            ++m_at;
            Blanks();
            Json value;
            if (!Value(&value, depth + 1)) return false;
            out->members.emplace_back(std::move(name), std::move(value));
            Blanks();
            if (m_at < m_s.size() && m_s[m_at] == ',') {
                ++m_at;
                continue;
            }
            if (m_at < m_s.size() && m_s[m_at] == '}') {
                ++m_at;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }

    const std::string& m_s;
    std::size_t m_at = 0;
    std::string m_why;
};

}  // namespace

bool ParseJson(const std::string& text, Json* out, std::string* error) {
    Json j;
    Reader r(text);
    if (!r.Document(&j, error)) return false;
    *out = std::move(j);
    return true;
}

}  // namespace qltest
