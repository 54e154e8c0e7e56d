/*
 * Turns policy changes and service settings into the bytes of a registry policy file, a security
 * template and a gpt.ini, and reads such bytes back. PolicyProblem and ServiceProblem decide
 * whether a record fits its file; the writers do not check again, so a caller has to ask them
 * first. The program holds text in Windows-1252: the policy file and the template carry it as
 * UTF-16LE, converted on the way out and back, while gpt.ini stays narrow. The policy and template
 * readers refuse a whole file at the first thing the writers would not produce, whereas the
 * gpt.ini reader collects unfamiliar lines and goes on. Each reader fills a local result and hands
 * it over only on success, so a failed read leaves the caller's output as it was.
 */
#include "cli/formats/gpo_format.h"

#include <algorithm>
#include <set>

#include "cli/formats/inf_text.h"
#include "cli/formats/text.h"
#include "base/registry_types.h"
#include "base/text_forms.h"

namespace qlcli {

namespace {

// The policy file's limits: value names of at most 259 characters, data of
// at most 65535 bytes. Our own files are a few hundred bytes; anything much
// larger than the limits allow is not one of ours.
constexpr std::size_t kMaxValueName = 259;
constexpr std::size_t kMaxData = 65535;
// 4 MiB. The policy and the template reader both compare the size with it before they parse
// anything, which also bounds the memory a read can take.
constexpr std::size_t kMaxFile = 4u << 20;

// Spelled out byte by byte so that there is no terminating zero and sizeof gives the 8 bytes of
// the header. The reader compares the two halves separately, to tell a foreign file from one of
// another version.
const char kSignature[] = {'P', 'R', 'e', 'g', 1, 0, 0, 0};
// Six characters, which PolicyProblem adds to the length of a name to be deleted. sizeof counts
// the terminating zero as well and gives 7.
const char kDeletePrefix[] = "**del.";
const char kDeleteKeys[] = "**DeleteKeys";

// Code points of 0x80..0x9F in Windows-1252; the five unassigned bytes stand
// for the control characters of the same number, as the platform maps them.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// The same list holds in both directions: PolicyProblem refuses to write any other type and
// ReadRegistryPol refuses to read one. A type added here must also be handled correctly by
// DataBytes and ProgramData.
bool KnownType(std::uint32_t type) {
    return type == ql::kRegSz || type == ql::kRegExpandSz || type == ql::kRegBinary || type == ql::kRegDword ||
           type == ql::kRegDwordBigEndian || type == ql::kRegMultiSz || type == ql::kRegQword;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    // The length is compared first, so a text shorter than the prefix is a plain no.
    const std::string p(prefix);
    return s.size() >= p.size() && SameName(s.substr(0, p.size()), p);
}

// Printable ASCII, the characters the file's grammar allows in key paths
// (without the separator) and value names.
bool Printable(const std::string& s, bool allowBackslash) {
    for (char c : s) {
        // Bytes from 0x80 up fail whether char is signed or not: as negative numbers they lie
        // below 0x20, as positive ones above 0x7E.
        if (c < 0x20 || c > 0x7E) return false;
        if (c == '\\' && !allowBackslash) return false;
    }
    return true;
}

bool GoodKeyPath(const std::string& key) {
    if (key.empty() || key.front() == '\\' || key.back() == '\\') return false;
    if (key.find("\\\\") != std::string::npos) return false;
    return Printable(key, true);
}

// npos means the key lies right below the root and has no parent path to split off.
std::size_t LastSeparator(const std::string& key) { return key.rfind('\\'); }

void PutUnit(std::string& out, char16_t u) {
    // Low byte first, so 0x20AC becomes AC 20, whatever the byte order of the machine.
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
}

void PutDword(std::string& out, std::uint32_t v) {
    // Little-endian as well: the value 4 becomes 04 00 00 00.
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A zero-terminated UTF-16LE string.
void PutString(std::string& out, const std::string& text) {
    out += Utf16From1252(text);
    PutUnit(out, 0);
}

// One entry, [key;name;type;size;data], where brackets and semicolons are UTF-16 units and type
// and size are raw dwords. The size counts bytes, not characters, and data must already be in its
// file form (see DataBytes).
void PutEntry(std::string& out, const std::string& key, const std::string& name, std::uint32_t type,
              const std::string& data) {
    PutUnit(out, u'[');
    PutString(out, key);
    PutUnit(out, u';');
    PutString(out, name);
    PutUnit(out, u';');
    PutDword(out, type);
    PutUnit(out, u';');
    PutDword(out, static_cast<std::uint32_t>(data.size()));
    PutUnit(out, u';');
    out += data;
    PutUnit(out, u']');
}

// Text doubles in length here, so the limit on data applies to the doubled size: 32767 characters
// make 65534 bytes and fit, 32768 make 65536 and do not. No terminating zero is added; the data
// has to bring its own.
std::string DataBytes(std::uint32_t type, const Bytes& data) {
    const std::string raw(data.begin(), data.end());
    return ql::IsTextType(type) ? Utf16From1252(raw) : raw;
}

// Reads the policy file's body step by step; every read is checked against
// what is left.
class PolReader {
public:
    explicit PolReader(const std::string& bytes) : m_b(bytes) {}
    std::size_t Offset() const { return m_pos; }
    bool AtEnd() const { return m_pos == m_b.size(); }
    bool Unit(char16_t* u) {
        // m_pos never passes the end, so the subtraction cannot wrap below zero. A read that fails
        // here leaves the position where it was.
        if (m_b.size() - m_pos < 2) return false;
        *u = static_cast<char16_t>(static_cast<unsigned char>(m_b[m_pos]) |
                                   (static_cast<unsigned char>(m_b[m_pos + 1]) << 8));
        m_pos += 2;
        return true;
    }
    // A unit that differs is consumed all the same. That does no harm as long as the caller gives
    // up on false, as ReadRegistryPol does.
    bool Expect(char16_t want) {
        char16_t u = 0;
        return Unit(&u) && u == want;
    }
    bool Dword(std::uint32_t* v) {
        if (m_b.size() - m_pos < 4) return false;
        *v = 0;
        for (int i = 0; i < 4; ++i) *v |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_b[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    // The closing zero is consumed but not stored. Without one the loop runs to the end of the
    // bytes and returns false, so a cut-off string is never taken for a whole one.
    bool String(std::u16string* s) {
        s->clear();
        for (;;) {
            char16_t u = 0;
            if (!Unit(&u)) return false;
            if (u == 0) return true;
            s->push_back(u);
        }
    }
    bool Raw(std::size_t n, std::string* out) {
        // Checked before the copy, so a size taken from the file cannot ask for more than the file
        // holds.
        if (m_b.size() - m_pos < n) return false;
        out->assign(m_b, m_pos, n);
        m_pos += n;
        return true;
    }

private:
    // A reference, not a copy: the bytes must outlive the reader.
    const std::string& m_b;
    std::size_t m_pos = 0;
};

std::u16string Units(const std::string& utf16le) {
    std::u16string s;
    // A single byte left at the end is dropped without a word, so both callers check for an even
    // length before they call.
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        s.push_back(static_cast<char16_t>(static_cast<unsigned char>(utf16le[i]) |
                                          (static_cast<unsigned char>(utf16le[i + 1]) << 8)));
    }
    return s;
}

// Text from a file (Windows-1252, as the readers hand it on) in a message:
// UTF-8, its control characters escaped.
std::string Shown(const std::string& text) { return EscapeControls(Utf8From1252(text)); }

// Returns false so that a caller can set the reason and leave in one statement. error is written
// without a check and must not be null.
bool Fail(std::string* error, const std::string& why) {
    *error = why;
    return false;
}

bool FailAt(std::string* error, std::size_t offset, const std::string& why) {
    return Fail(error, why + " at byte " + std::to_string(offset));
}

// Text types carry UTF-16LE in the file and Windows-1252 in the program.
bool ProgramData(std::uint32_t type, const std::string& fileData, Bytes* out) {
    // Other types pass byte for byte. Text keeps its zeros, the closing one included, so DataBytes
    // turns the result back into exactly the bytes of the file.
    if (!ql::IsTextType(type)) {
        out->assign(fileData.begin(), fileData.end());
        return true;
    }
    if (fileData.size() % 2 != 0) return false;
    std::string narrow;
    if (!Cp1252FromUtf16(Units(fileData), &narrow)) return false;
    out->assign(narrow.begin(), narrow.end());
    return true;
}

// --- the two text formats ---

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    // Text of nothing but blanks ends here; substr would throw if it were given npos as its start.
    if (b == std::string::npos) return std::string();
    const std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool SplitSetting(const std::string& line, std::string* key, std::string* value) {
    // The first = divides the line, so a value may hold more of them: a=b=c gives the key a and
    // the value b=c.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    *key = Trim(line.substr(0, eq));
    *value = Trim(line.substr(eq + 1));
    return true;
}

bool ParseNumber(const std::string& s, std::uint32_t* v) {
    // Ten digits are enough for any 32-bit number, and at most 9999999999 cannot overflow the
    // 64-bit sum. The range is tested after the loop: 4294967295 passes, 4294967296 does not.
    // Signs and blanks are refused, leading zeros within the ten digits are not.
    if (s.empty() || s.size() > 10) return false;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (n > 0xFFFFFFFFu) return false;
    *v = static_cast<std::uint32_t>(n);
    return true;
}

// The characters a service name may have in a security template; not %,
// which the system's reader replaces.
bool ServiceNameChar(char c) {
    const int d = static_cast<unsigned char>(c);
    return (d >= '0' && d <= '9') || (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || d == 33 || d == 35 ||
           d == 36 || (d >= 38 && d <= 43) || d == 45 || d == 46 || (d >= 58 && d <= 64) || d == 91 ||
           (d >= 93 && d <= 96) || (d >= 123 && d <= 126);
}

// Written quoted, so , ; and = are its own; not longer than the system's
// reader keeps a field.
bool GoodAcl(const std::string& acl) {
    if (acl.size() > kInfMaxField) return false;
    for (char c : acl) {
        // The quote would end the quoted field early. Starting at 0x21 leaves out blanks too,
        // while an empty descriptor passes.
        if (c < 0x21 || c > 0x7E || c == '"' || c == ',' || c == '%') return false;
    }
    return true;
}

std::string Hex4(char16_t c) {
    const char digits[] = "0123456789ABCDEF";
    std::string out;
    // Highest digit first and always four of them: 0x85 gives 0085.
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
    return out;
}

const char kTemplateHead[] =
    "[Unicode]\r\n"
    "Unicode=yes\r\n"
    "[Version]\r\n"
    "signature=\"$CHICAGO$\"\r\n"
    "Revision=1\r\n";
// Shared by the writer and the reader, so both mean the same section.
const char kServiceSection[] = "Service General Setting";

}  // namespace

std::string Utf16From1252(const std::string& text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        PutUnit(out, b >= 0x80 && b <= 0x9F ? k1252High[b - 0x80] : static_cast<char16_t>(b));
    }
    return out;
}

// The exact inverse of Utf16From1252. One character without a Windows-1252 byte fails the whole
// text, and out is then left untouched, which lets callers convert straight into their result.
bool Cp1252FromUtf16(const std::u16string& text, std::string* out) {
    std::string s;
    s.reserve(text.size());
    for (char16_t u : text) {
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            s += static_cast<char>(u);
            continue;
        }
        // The position in the table is the low part of the byte: U+20AC is found at 0 and gives
        // 0x80. The units 0x81, 0x8D, 0x8F, 0x90 and 0x9D are found as themselves, while a unit
        // such as 0x80 has no entry and fails.
        int found = -1;
        for (int i = 0; i < 32; ++i) {
            if (k1252High[i] == u) found = i;
        }
        if (found < 0) return false;
        s += static_cast<char>(0x80 + found);
    }
    *out = std::move(s);
    return true;
}

// An empty string means the change can be written; anything else is the reason for the summary or
// message. WriteRegistryPol relies on this having been asked, above all for DeleteKey, which it
// splits at a separator it does not look for twice.
std::string PolicyProblem(const PolicyChange& c) {
    if (!GoodKeyPath(c.key)) return "the key path cannot be written in a registry policy file";
    switch (c.kind) {
        case PolicyKind::SetValue:
            if (c.name.empty()) return "a policy file cannot set a key's default value";
            if (c.name.size() > kMaxValueName || !Printable(c.name, true)) {
                return "the value name cannot be written in a registry policy file";
            }
            // The client reads names that start with ** as instructions.
            if (c.name.compare(0, 2, "**") == 0) return "the value name starts with **";
            if (!KnownType(c.type)) return "a registry policy file cannot carry " + TypeName(c.type);
            if (DataBytes(c.type, c.data).size() > kMaxData) return "the data is too long for a registry policy file";
            return std::string();
        case PolicyKind::DeleteValue:
            // The name is stored behind the six characters of **del. and both together must keep
            // the limit, so a name to be deleted can have at most 253 characters.
            if (c.name.empty() || c.name.size() + 6 > kMaxValueName || !Printable(c.name, true)) {
                return "the value name cannot be written in a registry policy file";
            }
            return std::string();
        case PolicyKind::CreateKey:
            return std::string();
        case PolicyKind::DeleteKey: {
            const std::size_t sep = LastSeparator(c.key);
            // The entry names the parent key and lists the key to delete in its data, so a path
            // such as Software alone leaves nothing for the entry's key.
            if (sep == std::string::npos) return "a key right below the root cannot be deleted by a policy file";
            // The list in the data is divided at semicolons, so deleting Software\a;b would delete
            // Software\a and Software\b instead. Only the last part of the path goes into the
            // list, hence the search starts at its separator.
            if (c.key.find(';', sep) != std::string::npos) return "the key name holds a semicolon";
            return std::string();
        }
    }
    // Reached only when kind holds a value outside the enumeration.
    return "unknown change";
}

// Used in both directions: ReadSecurityTemplate runs it on every service line, so a template that
// can be read holds only settings that could also be written.
std::string ServiceProblem(const ServiceSetting& s) {
    if (s.name.empty() || s.name.size() > 256) return "the service name cannot be written in a security template";
    for (char c : s.name) {
        if (!ServiceNameChar(c)) return "the service name cannot be written in a security template";
    }
    if (s.startType < 2 || s.startType > 4) return "a security template sets only start types 2, 3 and 4";
    if (!GoodAcl(s.acl)) return "the security descriptor cannot be written in a security template";
    return std::string();
}

// Entries come out in the order of the changes, neither sorted nor merged. No changes give the 8
// header bytes alone, which ReadRegistryPol accepts as an empty file.
std::string WriteRegistryPol(const std::vector<PolicyChange>& changes) {
    std::string out(kSignature, sizeof kSignature);
    for (const PolicyChange& c : changes) {
        switch (c.kind) {
            case PolicyKind::SetValue:
                PutEntry(out, c.key, c.name, c.type, DataBytes(c.type, c.data));
                break;
            case PolicyKind::DeleteValue: {
                // The data is an empty string, its closing zero alone, so the entry has a size of
                // 2.
                std::string empty;
                PutUnit(empty, 0);
                PutEntry(out, c.key, kDeletePrefix + c.name, ql::kRegSz, empty);
                break;
            }
            case PolicyKind::CreateKey:
                // An entry without value name and data creates the key
                // alone; binary, as a text needs at least its zero.
                PutEntry(out, c.key, std::string(), ql::kRegBinary, std::string());
                break;
            case PolicyKind::DeleteKey: {
                // Software\A\B becomes an entry for the key Software\A with the list B, 4 bytes
                // with its zero. Each deletion gets an entry of its own, even when several share a
                // parent.
                const std::size_t sep = LastSeparator(c.key);
                std::string list = Utf16From1252(c.key.substr(sep + 1));
                PutUnit(list, 0);
                PutEntry(out, c.key.substr(0, sep), kDeleteKeys, ql::kRegSz, list);
                break;
            }
        }
    }
    return out;
}

// The tests on the value name go from special to general: the two known instructions, any other
// name starting with **, the empty name without data, then an ordinary value. Moved ahead of the
// others, the last branch would report an instruction as a value being set.
bool ReadRegistryPol(const std::string& bytes, std::vector<PolicyChange>* out, std::string* error) {
    if (bytes.size() > kMaxFile) return Fail(error, "larger than a registry policy file of this program can be");
    // The length is tested first, so both comparisons of the signature lie within the bytes.
    if (bytes.size() < 8 || bytes.compare(0, 4, kSignature, 4) != 0) {
        return Fail(error, "not a registry policy file (no PReg signature)");
    }
    if (bytes.compare(4, 4, kSignature + 4, 4) != 0) return Fail(error, "registry policy file of a version other than 1");
    PolReader r(bytes);
    std::string skip;
    // Moves past the header just checked; it cannot fail with at least 8 bytes there.
    r.Raw(8, &skip);
    std::vector<PolicyChange> changes;
    while (!r.AtEnd()) {
        // Kept because the reader moves on: every message names the byte where the entry begins, 8
        // for the first one, not the spot of the damage.
        const std::size_t start = r.Offset();
        std::u16string key16, name16;
        std::uint32_t type = 0, size = 0;
        std::string data;
        if (!r.Expect(u'[')) return FailAt(error, start, "no [ opening the entry");
        if (!r.String(&key16) || !r.Expect(u';')) return FailAt(error, start, "damaged key in the entry");
        if (!r.String(&name16) || !r.Expect(u';')) return FailAt(error, start, "damaged value name in the entry");
        if (!r.Dword(&type) || !r.Expect(u';')) return FailAt(error, start, "damaged type in the entry");
        if (!r.Dword(&size) || !r.Expect(u';')) return FailAt(error, start, "damaged size in the entry");
        if (size > kMaxData || !r.Raw(size, &data)) return FailAt(error, start, "data size beyond the file in the entry");
        if (!r.Expect(u']')) return FailAt(error, start, "no ] closing the entry");

        PolicyChange c;
        std::string name;
        if (!Cp1252FromUtf16(key16, &c.key) || !Cp1252FromUtf16(name16, &name)) {
            return FailAt(error, start, "a name outside Windows-1252 in the entry");
        }
        if (!GoodKeyPath(c.key)) return FailAt(error, start, "a bad key path in the entry");
        // The dot in the prefix keeps **DeleteKeys out of this branch. What follows the six
        // characters is the value's name: **del.DoReport gives DoReport.
        if (StartsWithNoCase(name, kDeletePrefix)) {
            c.kind = PolicyKind::DeleteValue;
            c.name = name.substr(sizeof kDeletePrefix - 1);
            changes.push_back(c);
        } else if (SameName(name, kDeleteKeys)) {
            Bytes listBytes;
            if (!ProgramData(ql::kRegSz, data, &listBytes)) {
                return FailAt(error, start, "a damaged key list in the entry");
            }
            const std::string list(listBytes.begin(), listBytes.end());
            std::size_t from = 0;
            // The list A;B with its closing zero is 4 characters long and gives A, then B, then an
            // empty piece at position 4, which is skipped. from then becomes 5 and ends the loop.
            while (from <= list.size()) {
                // The length 2 is needed: without it the string would stop at its own zero and
                // hold the semicolon alone.
                std::size_t end = list.find_first_of(std::string(";\0", 2), from);
                if (end == std::string::npos) end = list.size();
                const std::string sub = list.substr(from, end - from);
                if (!sub.empty()) {
                    PolicyChange d;
                    d.kind = PolicyKind::DeleteKey;
                    // Puts the full path together again, as WriteRegistryPol takes it. One entry
                    // can thus give several changes, one for each name in its list.
                    d.key = c.key + "\\" + sub;
                    if (!GoodKeyPath(d.key)) return FailAt(error, start, "a bad key name in the key list");
                    changes.push_back(d);
                }
                from = end + 1;
            }
        } else if (name.compare(0, 2, "**") == 0) {
            // Refused rather than passed over, since otherwise the result would leave out
            // something the file tells the client to do.
            return FailAt(error, start, "the instruction \"" + Shown(name) + "\", which this program does not write,");
        } else if (name.empty() && size == 0) {
            c.kind = PolicyKind::CreateKey;
            changes.push_back(c);
        } else {
            c.kind = PolicyKind::SetValue;
            c.name = name;
            c.type = type;
            if (!KnownType(type)) return FailAt(error, start, "the type " + std::to_string(type) + " in the entry");
            if (!ProgramData(type, data, &c.data)) return FailAt(error, start, "damaged text data in the entry");
            changes.push_back(c);
        }
    }
    *out = std::move(changes);
    return true;
}

// Without services the section is left out and the head stands alone, which ReadSecurityTemplate
// reads as no settings.
std::string WriteSecurityTemplate(const std::vector<ServiceSetting>& services) {
    std::string text = kTemplateHead;
    if (!services.empty()) {
        text += std::string("[") + kServiceSection + "]\r\n";
        for (const ServiceSetting& s : services) {
            // Gives lines such as "Spooler",4,"". The quotes are needed around the name too, as
            // ServiceNameChar lets ; and = through.
            text += "\"" + s.name + "\"," + std::to_string(s.startType) + ",\"" + s.acl + "\"\r\n";
        }
    }
    std::string out;
    // The byte order mark, written as FF FE, the first thing the reader looks for.
    PutUnit(out, 0xFEFF);
    return out + Utf16From1252(text);
}

namespace {

// A character the readers of the file may take differently, or that makes
// the system read the file otherwise: "" for none.
std::string OddCharacter(const std::u16string& line, bool lastLine) {
    // The line comes without its LF but still with its CR. That CR is allowed only as the last
    // character of a line that an LF follows; the last line has none, so a CR there is odd as
    // well.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char16_t c = line[i];
        if (c == 0) return "a NUL character, for which the system takes the file for another encoding";
        if (c == 0x1A) return "a Ctrl+Z, where the system stops reading the file";
        if (c == u'\r' && i + 1 == line.size() && !lastLine) continue;
        if (c == u'\r') return "a CR that does not end the line, which the system reads as a blank";
        if (c == u'\t') continue;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || (c != u' ' && InfBlank(c))) {
            return "the character U+" + Hex4(c) + ", which readers of the file take differently";
        }
    }
    return std::string();
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    Cp1252FromUtf16(s, &out);  // the whole text has passed the same conversion
    return out;
}

bool HasPercent(const InfLine& l) {
    if (l.key.find(u'%') != std::u16string::npos) return true;
    for (const std::u16string& f : l.fields) {
        if (f.find(u'%') != std::u16string::npos) return true;
    }
    return false;
}

}  // namespace

// Works in passes from raw to meaning: single characters, then the rules of ReadInfText for the
// whole text, then the section headers, then each line. The later passes rely on the earlier ones:
// Narrow, for one, drops the result of its conversion because every line has been converted once
// before.
bool ReadSecurityTemplate(const std::string& bytes, std::vector<ServiceSetting>* out, std::string* error) {
    if (bytes.size() > kMaxFile) return Fail(error, "larger than a security template of this program can be");
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
        return Fail(error, "not a UTF-16LE security template (no byte order mark)");
    }
    if (bytes.size() % 2 != 0) return Fail(error, "odd number of bytes in a UTF-16LE file");
    const std::u16string text = Units(bytes.substr(2));

    // Each text line as written, for the messages; first the characters
    // that the system reads otherwise than a reader of the lines would.
    std::vector<std::string> shown;
    // Runs in step with shown, one item for each text line, so index i belongs to line i + 1. Both
    // are complete before the first message is made.
    std::vector<std::string> odd;
    // The condition includes the end itself, so text that ends in an LF gives one more, empty
    // line, and empty text gives a single one. Without another LF, from passes the size and the
    // loop ends.
    for (std::size_t from = 0; from <= text.size();) {
        std::size_t nl = text.find(u'\n', from);
        const bool last = nl == std::u16string::npos;
        if (last) nl = text.size();
        const std::u16string line = text.substr(from, nl - from);
        std::string narrow;
        odd.push_back(OddCharacter(line, last));
        if (odd.back().empty() && !Cp1252FromUtf16(line, &narrow)) odd.back() = "a character outside Windows-1252";
        if (!narrow.empty() && narrow.back() == '\r') narrow.pop_back();
        // Cut before the escaping, so that the cut cannot fall inside an escape.
        shown.push_back(narrow.size() > 100 ? Shown(narrow.substr(0, 100)) + "..." : Shown(narrow));
        from = nl + 1;
    }
    // Counts lines from 1. A number outside the list gives empty quotes, which also covers an
    // errorLine still at 0.
    const auto at = [&shown](std::size_t n) {
        return "line " + std::to_string(n) + ": \"" + (n >= 1 && n <= shown.size() ? shown[n - 1] : std::string()) + "\" ";
    };
    for (std::size_t i = 0; i < odd.size(); ++i) {
        if (!odd[i].empty()) return Fail(error, at(i + 1) + "holds " + odd[i]);
    }

    InfText inf;
    std::size_t errorLine = 0;
    std::string why;
    if (!ReadInfText(text, &inf, &errorLine, &why)) return Fail(error, at(errorLine) + "is refused by the system's reader: " + why);
    // Headers are judged by name alone, whatever their lines hold, so the line pass below can
    // compare against the three known names. After the closing bracket only blanks or a ; comment
    // may follow.
    for (const InfHeader& h : inf.headers) {
        const std::string name = Narrow(h.name);
        if (!SameName(name, "Unicode") && !SameName(name, "Version") && !SameName(name, kServiceSection)) {
            return Fail(error, at(h.number) + "names the section [" + Shown(name) + "], which this program does not write");
        }
        std::size_t b = 0;
        while (b < h.after.size() && InfBlank(h.after[b])) ++b;
        if (b < h.after.size() && h.after[b] != u';') {
            return Fail(error, at(h.number) + "has text after the section name, which the system skips");
        }
    }

    bool unicode = false, signature = false, revision = false;
    // seen tells that the setting occurred, its partner above that it had the right value. A wrong
    // value is reported only after the last line, as the missing section.
    bool seenUnicode = false, seenSignature = false, seenRevision = false;
    std::vector<ServiceSetting> services;
    std::set<std::string> names;
    for (const InfSection& section : inf.sections) {
        const std::string sectionName = Narrow(section.name);
        for (const InfLine& l : section.lines) {
            const std::string where = at(l.number);
            // Read as the system joins it, but never written: a line that
            // goes on below is easily read as two by whoever checks the file.
            if (l.continued) return Fail(error, where + "continues on the next line, which this program does not write");
            if (l.cut) return Fail(error, where + "holds a field longer than " + std::to_string(kInfMaxField) + " characters, which the system cuts");
            if (l.openQuote) return Fail(error, where + "holds a quote not closed on its line");
            if (HasPercent(l)) return Fail(error, where + "holds a %, which the system replaces (%name%, %%)");
            const std::string key = Narrow(l.key);
            std::vector<std::string> fields;
            for (const std::u16string& f : l.fields) fields.push_back(Narrow(f));
            // Must stay last in the conditions below: it marks the setting as seen, which may
            // happen only once section and key have matched. A second occurrence returns false,
            // falls through to the last branch and is refused.
            const auto once = [&](bool* seen) {
                if (*seen) return false;
                *seen = true;
                return true;
            };
            if (SameName(sectionName, kServiceSection)) {
                if (l.hasKey) {
                    return Fail(error, where + "has a key (" + Shown(key) +
                                           "=) before the service, whose name the system takes from the first field after it");
                }
                if (fields.size() != 3) return Fail(error, where + "is not name,start type,security descriptor");
                ServiceSetting s;
                s.name = fields[0];
                s.acl = fields[2];
                if (!ParseNumber(fields[1], &s.startType)) return Fail(error, where + "has a start type that is not a number");
                const std::string problem = ServiceProblem(s);
                if (!problem.empty()) return Fail(error, where + "sets what a template cannot carry: " + problem);
                std::string folded = s.name;  // service names are ASCII (ServiceProblem)
                // Folded for the comparison alone, the setting keeps its spelling: Spooler and
                // spooler count as the same service, and the second one is refused.
                for (char& ch : folded) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
                if (!names.insert(folded).second) return Fail(error, where + "sets the service " + s.name + " a second time");
                services.push_back(s);
                continue;
            }
            const bool one = l.hasKey && fields.size() == 1;
            if (one && SameName(sectionName, "Unicode") && SameName(key, "Unicode") && once(&seenUnicode)) {
                unicode = SameName(fields[0], "yes");
            } else if (one && SameName(sectionName, "Version") && SameName(key, "signature") && once(&seenSignature)) {
                signature = SameName(fields[0], "$CHICAGO$");
            } else if (one && SameName(sectionName, "Version") && SameName(key, "Revision") && once(&seenRevision)) {
                revision = fields[0] == "1";
            } else {
                return Fail(error, where + "is not a setting this program writes");
            }
        }
    }
    if (!unicode) return Fail(error, "no [Unicode] section with Unicode=yes");
    if (!signature || !revision) return Fail(error, "no [Version] section with signature=\"$CHICAGO$\" and Revision=1");
    *out = std::move(services);
    return true;
}

namespace {

// [MS-GPREG] and [MS-GPSB], their "Standards Assignments": the registry and
// security client-side extensions and the tool extensions that edit them.
const char kRegistryExtension[] = "{35378EAC-683F-11D2-A89A-00C04FBBCFA2}";
const char kRegistryToolMachine[] = "{0F6B957D-509E-11D1-A7CC-0000F87571E3}";
const char kRegistryToolUser[] = "{0F6B957E-509E-11D1-A7CC-0000F87571E3}";
const char kSecurityExtension[] = "{827D319E-6EAC-11D2-A4EA-00C04F79F83A}";
const char kSecurityTool[] = "{803E14A0-B4FB-11D0-A0D0-00A0C90F574B}";

// One bracketed group of an extension list: the client-side extension first, then the tools that
// belong to it.
struct Extension {
    std::string cse;
    std::vector<std::string> tools;
};

// Changes only a to z, independent of the locale. It serves the comparison; the list is written in
// the spelling of the constants.
std::string UpperAscii(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

bool GuidLess(const std::string& a, const std::string& b) { return UpperAscii(a) < UpperAscii(b); }

// Takes the list by value because it sorts it, the groups by extension and the tools within each
// group. The order of the callers' push_back calls therefore does not matter, and an empty list
// gives an empty string.
std::string ExtensionList(std::vector<Extension> list) {
    std::sort(list.begin(), list.end(), [](const Extension& a, const Extension& b) { return GuidLess(a.cse, b.cse); });
    std::string out;
    for (Extension& e : list) {
        std::sort(e.tools.begin(), e.tools.end(), GuidLess);
        out += "[" + e.cse;
        for (const std::string& t : e.tools) out += t;
        out += "]";
    }
    return out;
}

}  // namespace

// With both flags set the registry group comes first, since {3 sorts before {8. With neither the
// result is empty, and WriteGptIni leaves out the whole line.
std::string MachineExtensionNames(const GptExtensions& e) {
    std::vector<Extension> list;
    if (e.machineRegistry) list.push_back({kRegistryExtension, {kRegistryToolMachine}});
    if (e.security) list.push_back({kSecurityExtension, {kSecurityTool}});
    return ExtensionList(list);
}

std::string UserExtensionNames(const GptExtensions& e) {
    std::vector<Extension> list;
    if (e.userRegistry) list.push_back({kRegistryExtension, {kRegistryToolUser}});
    return ExtensionList(list);
}

std::string WriteGptIni(std::uint32_t version, const GptExtensions& extensions) {
    std::string out = "[General]\r\nVersion=" + std::to_string(version) + "\r\n";
    const std::string machine = MachineExtensionNames(extensions);
    const std::string user = UserExtensionNames(extensions);
    if (!machine.empty()) out += "gPCMachineExtensionNames=" + machine + "\r\n";
    if (!user.empty()) out += "gPCUserExtensionNames=" + user + "\r\n";
    return out;
}

// Fails only for an oversized file or a Version that is missing or no number; everything
// unfamiliar goes to foreign with its line number. Those items hold the bytes of the file as they
// are, so they need escaping before they are shown.
bool ReadGptIni(const std::string& bytes, GptIni* out, std::string* error) {
    if (bytes.size() > 64 * 1024) return Fail(error, "larger than a gpt.ini can be");
    GptIni ini;
    std::string section;
    // inSection keeps lines ahead of any header apart from lines below a header with an empty
    // name, as section is empty in both cases.
    bool inSection = false, found = false;
    const std::vector<std::string> lines = SplitLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string line = Trim(lines[i]);
        const std::string where = "line " + std::to_string(i + 1) + ": ";
        if (line.empty()) continue;
        // The first and last character differ, so the line has at least two and the subtraction
        // below cannot wrap.
        if (line.front() == '[' && line.back() == ']') {
            section = Trim(line.substr(1, line.size() - 2));
            inSection = true;
            if (!SameName(section, "General")) ini.foreign.push_back(where + line);
            continue;
        }
        std::string key, value;
        const bool setting = SplitSetting(line, &key, &value);
        if (!inSection || !SameName(section, "General") || !setting) {
            // Another section's keys are listed with their section.
            if (!inSection || SameName(section, "General")) ini.foreign.push_back(where + line);
            else ini.foreign.push_back(where + line + " (in [" + section + "])");
            continue;
        }
        if (SameName(key, "Version")) {
            // The first Version counts and later ones are only listed, without being parsed, so a
            // damaged second one does not fail the read.
            if (found) {
                ini.foreign.push_back(where + line + " (a second Version: the system reads the first)");
                continue;
            }
            if (!ParseNumber(value, &ini.version)) return Fail(error, where + "Version=" + SystemText(value) + " is not a number");
            found = true;
        } else if (SameName(key, "gPCMachineExtensionNames") && !ini.hasMachineNames) {
            ini.hasMachineNames = true;
            ini.machineNames = value;
        } else if (SameName(key, "gPCUserExtensionNames") && !ini.hasUserNames) {
            ini.hasUserNames = true;
            ini.userNames = value;
        } else {
            ini.foreign.push_back(where + line);
        }
    }
    if (!found) return Fail(error, "no Version in its [General] section");
    *out = std::move(ini);
    return true;
}

// For callers that need the number alone. The file must pass the same checks as in the full read,
// but what was foreign in it is dropped.
bool ReadGptIni(const std::string& bytes, std::uint32_t* version, std::string* error) {
    GptIni ini;
    if (!ReadGptIni(bytes, &ini, error)) return false;
    *version = ini.version;
    return true;
}

}  // namespace qlcli
