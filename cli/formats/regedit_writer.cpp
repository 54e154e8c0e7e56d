#include "cli/formats/regedit_writer.h"

#include <cstdio>

#include "cli/formats/change_text.h"
#include "cli/formats/text.h"

namespace qlcli {

namespace {

// The registry editor breaks long hex data after about 80 columns and
// continues on the next line after two blanks.
constexpr std::size_t kLineWidth = 80;

std::string NameText(const std::string& name) { return name.empty() ? "@" : RegString(name); }

bool Printable(const std::string& text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) < 0x20) return false;
    }
    return true;
}

bool AtOrBelow(const ql::RecordedChange& later, const ql::RecordedChange& key) {
    if (later.root != key.root || later.key.size() < key.key.size()) return false;
    if (!SameName(later.key.substr(0, key.key.size()), key.key)) return false;
    return later.key.size() == key.key.size() || later.key[key.key.size()] == '\\';
}

// A key section that a later section of the same id at or below it makes
// anyway needs no line of its own.
bool Implied(const std::vector<ql::RecordedChange>& changes, std::size_t i) {
    const ql::RecordedChange& c = changes[i];
    if (c.kind != ql::ChangeKind::CreateKey) return false;
    for (std::size_t k = i + 1; k < changes.size() && changes[k].tag == c.tag; ++k) {
        const ql::RecordedChange& l = changes[k];
        if ((l.kind == ql::ChangeKind::SetValue || l.kind == ql::ChangeKind::CreateKey) && AtOrBelow(l, c)) return true;
    }
    return false;
}

}  // namespace

std::string RegString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string RegData(std::uint32_t type, const Bytes& data) {
    std::string text;
    // The file is written in the system's code page again, so the text
    // comes out as the registry holds it.
    if (type == ql::kRegSz && CleanText(data, &text) && Printable(text)) return RegString(Utf8FromSystem(text));
    if (type == ql::kRegDword && data.size() == 4) {
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08lx", static_cast<unsigned long>(Dword(data)));
        return buf;
    }
    char prefix[24];
    if (type == ql::kRegBinary) {
        std::snprintf(prefix, sizeof prefix, "hex:");
    } else {
        std::snprintf(prefix, sizeof prefix, "hex(%lx):", static_cast<unsigned long>(type));
    }
    std::string out = prefix;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
        if (i + 1 < data.size()) out += ',';
    }
    return out;
}

RegFileWriter::RegFileWriter() {
    Line("REGEDIT4");
    Line("");
}

void RegFileWriter::Line(const std::string& line) { m_text += line + "\r\n"; }

void RegFileWriter::Comment(const std::string& text) { Line("; " + text); }

void RegFileWriter::Blank() {
    Line("");
    m_section.clear();
}

bool RegFileWriter::Section(ql::RegKey root, const std::string& path) {
    const std::string key = KeyText(root, path);
    if (key == m_section) return false;
    Line("[" + key + "]");
    m_section = key;
    return true;
}

void RegFileWriter::DeleteKey(ql::RegKey root, const std::string& path) {
    Line("[-" + KeyText(root, path) + "]");
    m_section.clear();
}

void RegFileWriter::Value(const std::string& name, std::uint32_t type, const Bytes& data) {
    const std::string head = NameText(name) + "=";
    const std::string rhs = RegData(type, data);
    if (head.size() + rhs.size() <= kLineWidth || rhs.compare(0, 3, "hex") != 0) {
        Line(head + rhs);
        return;
    }
    // Break after a comma, keeping each line within the width with its
    // trailing backslash.
    const std::size_t colon = rhs.find(':');
    std::string line = head + rhs.substr(0, colon + 1);
    std::string out;
    for (std::size_t i = colon + 1; i < rhs.size();) {
        const std::size_t comma = rhs.find(',', i);
        const std::size_t end = comma == std::string::npos ? rhs.size() : comma + 1;
        const std::string byte = rhs.substr(i, end - i);
        if (line.size() + byte.size() + 1 > kLineWidth) {
            out += line + "\\\r\n";
            line = "  ";
        }
        line += byte;
        i = end;
    }
    m_text += out + line + "\r\n";
}

void RegFileWriter::DeleteValue(const std::string& name) { Line(NameText(name) + "=-"); }

namespace {

// The lines of one registry change, in both forms of the file; false, with
// nothing written, for a call a registry file cannot carry.
bool WriteRegistryChange(RegFileWriter& w, const ql::RecordedChange& c) {
    switch (c.kind) {
        case ql::ChangeKind::SetValue:
            w.Section(c.root, c.key);
            w.Value(c.value, c.type, Bytes(c.data.begin(), c.data.end()));
            return true;
        case ql::ChangeKind::DeleteValue:
            w.Section(c.root, c.key);
            w.DeleteValue(c.value);
            return true;
        case ql::ChangeKind::CreateKey:
            w.Section(c.root, c.key);
            return true;
        case ql::ChangeKind::DeleteKey:
            w.DeleteKey(c.root, c.key);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string DesiredExportText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                              const TweakTexts& texts) {
    RegFileWriter w;
    std::string list;
    for (TweakId id : ids) list += " " + std::to_string(id);
    w.Comment("Quietlynx: the registry state that \"apply" + list + "\" sets, for any computer, in its order.");
    w.Comment("A deletion does nothing where the value or key is not there; a key that is missing is");
    w.Comment("created (apply writes only into keys that exist). A deleted key goes with everything below it.");
    w.Comment("Start types of services, service and program steps stand as comments: export --gpo carries");
    w.Comment("the start types.");
    for (std::size_t i = 0; i < ids.size(); ++i) {
        w.Blank();
        w.Comment(TweakTitle(ids[i], texts));
        const std::string skip = texts.Skip(ids[i]);
        if (!skip.empty()) {
            w.Comment(skip);
            continue;
        }
        for (const std::string& note : texts.Notes(ids[i], record, static_cast<int>(i))) {
            w.Comment("depends on the computer: " + note);
        }
        for (std::size_t k = 0; k < record.changes.size(); ++k) {
            const ql::RecordedChange& c = record.changes[k];
            if (c.tag != static_cast<int>(i) || c.kind == ql::ChangeKind::Wait || Implied(record.changes, k)) continue;
            if (WriteRegistryChange(w, c)) continue;
            w.Comment(c.kind == ql::ChangeKind::SetStartType
                          ? ChangeText(c) + " (not in a registry file: export --gpo carries it)"
                          : "not in a registry file: " + ChangeText(c));
        }
    }
    return w.Text();
}

std::string ExportText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                       const TweakTexts& texts) {
    RegFileWriter w;
    std::string list;
    for (TweakId id : ids) list += " " + std::to_string(id);
    w.Comment("Quietlynx: the registry changes that \"apply" + list + "\" makes on this system, in its order.");
    w.Comment("Changes the system would refuse, service and program steps stand as comments.");
    std::size_t next = 0;
    const auto& changes = record.changes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        w.Blank();
        w.Comment(TweakTitle(ids[i], texts));
        const std::string skip = texts.Skip(ids[i]);
        if (!skip.empty()) {
            w.Comment(skip);
            continue;
        }
        for (; next < changes.size() && changes[next].tag == static_cast<int>(i); ++next) {
            const ql::RecordedChange& c = changes[next];
            if (!c.effective || !ql::IsRegistryChange(c.kind)) {
                // An existing key that is only opened changes nothing and
                // needs no line.
                if (c.kind == ql::ChangeKind::CreateKey && c.alreadySo) continue;
                w.Comment(c.effective || c.kind == ql::ChangeKind::Wait
                              ? ChangeText(c)
                              : "not made here: " + ChangeText(c) + " -> " + ResultText(c.result));
                continue;
            }
            WriteRegistryChange(w, c);
        }
    }
    return w.Text();
}

}  // namespace qlcli
