#include "cli/formats/inf_text.h"

#include <map>

namespace qlcli {

namespace {

constexpr char16_t kCtrlZ = 0x1A;

// Sections are found without regard to case (Latin letters here; the
// template's own names are ASCII).
char16_t Folded(char16_t c) {
    if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 0x20);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 0x20);
    return c;
}

std::u16string FoldedName(const std::u16string& name) {
    std::u16string out = name;
    for (char16_t& c : out) c = Folded(c);
    return out;
}

// One pass over the text, as SetupAPI's reader makes it: a line is a
// section header, a comment, blank, or an entry of an optional key and
// fields; a backslash before the line's end (blanks, more backslashes and
// a comment may follow it) joins the next line to the entry.
class Reader {
public:
    Reader(const std::u16string& text, InfText* out) : m_t(text), m_out(out) {
        const std::size_t z = m_t.find(kCtrlZ);
        if (z != std::u16string::npos) {
            m_t.resize(z);
            m_out->stoppedAtEnd = true;
        }
    }

    bool Run(std::size_t* errorLine, std::string* error) {
        while (m_pos < m_t.size() && m_error.empty()) {
            const char16_t c = m_t[m_pos];
            if (c == u'\n') {
                ++m_line;
                ++m_pos;
            } else if (InfBlank(c)) {
                ++m_pos;
            } else if (c == u';') {
                SkipToLineEnd();
            } else if (c == u'[') {
                Header();
            } else {
                Entry();
            }
        }
        if (m_error.empty()) return true;
        *errorLine = m_errorLine;
        *error = m_error;
        return false;
    }

private:
    void Fail(const std::string& why) {
        if (!m_error.empty()) return;
        m_error = why;
        m_errorLine = m_line;
    }

    void SkipToLineEnd() {
        while (m_pos < m_t.size() && m_t[m_pos] != u'\n') ++m_pos;
    }

    void Header() {
        const std::size_t open = m_pos;
        std::size_t close = open + 1;
        while (close < m_t.size() && m_t[close] != u']' && m_t[close] != u'\n') ++close;
        if (close >= m_t.size() || m_t[close] != u']') return Fail("a section header without ]");
        InfHeader h;
        h.number = m_line;
        for (std::size_t i = open + 1; i < close; ++i) h.name += m_t[i] == 0 ? u' ' : m_t[i];
        if (h.name.size() > kInfMaxSectionName) return Fail("a section name longer than 255 characters");
        m_pos = close + 1;
        SkipToLineEnd();
        h.after = m_t.substr(close + 1, m_pos - close - 1);
        const auto found = m_sections.emplace(FoldedName(h.name), m_out->sections.size());
        if (found.second) {
            InfSection s;
            s.name = h.name;
            s.number = m_line;
            m_out->sections.push_back(s);
        }
        m_section = static_cast<long>(found.first->second);
        m_out->headers.push_back(h);
    }

    // The token under way: blanks inside it are kept only once something
    // follows them.
    void Add(char16_t c) {
        if (m_token.size() < kInfMaxField) {
            m_token += c == 0 ? u' ' : c;
        } else {
            m_entry.cut = true;
        }
    }
    void TakePending() {
        for (char16_t c : m_pending) Add(c);
        m_pending.clear();
    }
    void EndToken(bool asKey) {
        if (m_section < 0) return Fail("a line before the first section");
        m_pending.clear();
        if (asKey) {
            m_entry.hasKey = true;
            m_entry.key = m_token;
        } else {
            m_entry.fields.push_back(m_token);
        }
        m_token.clear();
        m_leading = true;
    }

    void Quoted() {
        TakePending();
        m_leading = false;
        ++m_pos;
        while (m_pos < m_t.size() && m_t[m_pos] != u'\n') {
            if (m_t[m_pos] == u'"') {
                if (m_pos + 1 < m_t.size() && m_t[m_pos + 1] == u'"') {
                    Add(u'"');
                    m_pos += 2;
                    continue;
                }
                ++m_pos;
                return;
            }
            Add(m_t[m_pos++]);
        }
        m_entry.openQuote = true;
    }

    // At a backslash: the line goes on when nothing but backslashes, blanks
    // and a comment stand between it and the line's end; otherwise they are
    // the field's own characters.
    void Backslash() {
        std::size_t q = m_pos;
        while (q < m_t.size() && m_t[q] != u'\n') {
            if (m_t[q] == u';') {
                while (q < m_t.size() && m_t[q] != u'\n') ++q;
            } else if (m_t[q] == u'\\' || InfBlank(m_t[q])) {
                ++q;
            } else {
                break;
            }
        }
        if (q < m_t.size() && m_t[q] != u'\n') {
            TakePending();
            for (std::size_t i = m_pos; i < q; ++i) Add(m_t[i]);
            m_leading = false;
            m_pos = q;
            return;
        }
        m_pending.clear();
        m_pos = q;
        m_entry.continued = true;
        if (q < m_t.size()) {
            ++m_pos;
            ++m_line;
            m_entry.lastNumber = m_line;
            m_leading = true;
        }
    }

    void Entry() {
        m_entry = InfLine();
        m_entry.number = m_entry.lastNumber = m_line;
        m_token.clear();
        m_pending.clear();
        m_leading = true;
        bool keyPart = true;
        for (;;) {
            if (!m_error.empty()) return;
            if (m_pos >= m_t.size() || m_t[m_pos] == u'\n') {
                EndToken(false);
                break;
            }
            const char16_t c = m_t[m_pos];
            if (c == u';') {
                EndToken(false);
                SkipToLineEnd();
                break;
            }
            if (c == u',' || (c == u'=' && keyPart)) {
                EndToken(c == u'=');
                keyPart = false;
                ++m_pos;
            } else if (c == u'"') {
                Quoted();
            } else if (c == u'\\') {
                Backslash();
            } else if (InfBlank(c)) {
                if (!m_leading) m_pending += c;
                ++m_pos;
            } else {
                TakePending();
                m_leading = false;
                Add(c);
                ++m_pos;
            }
        }
        if (m_error.empty()) m_out->sections[static_cast<std::size_t>(m_section)].lines.push_back(m_entry);
    }

    std::u16string m_t;
    InfText* m_out;
    std::size_t m_pos = 0, m_line = 1, m_errorLine = 0;
    long m_section = -1;
    std::string m_error;
    InfLine m_entry;
    std::u16string m_token, m_pending;
    bool m_leading = true;
    std::map<std::u16string, std::size_t> m_sections;  // by the name's folded form
};

}  // namespace

bool InfBlank(char16_t c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool InfLine::FieldZero(std::u16string* out) const {
    if (hasKey) {
        *out = key;
        return true;
    }
    if (fields.size() == 1) {
        *out = fields[0];
        return true;
    }
    return false;
}

bool ReadInfText(const std::u16string& text, InfText* out, std::size_t* errorLine, std::string* error) {
    InfText read;
    Reader r(text, &read);
    if (!r.Run(errorLine, error)) return false;
    *out = std::move(read);
    return true;
}

}  // namespace qlcli
