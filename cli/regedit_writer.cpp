#include "cli/regedit_writer.h"

#include <cstdio>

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
    if (type == ql::kRegSz && CleanText(data, &text) && Printable(text)) return RegString(text);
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

std::string ExportText(const std::vector<TweakId>& ids, const std::vector<Step>& steps,
                       const LabelFn& labels) {
    RegFileWriter w;
    std::string list;
    for (TweakId id : ids) list += " " + std::to_string(id);
    w.Comment("Quietlynx: the registry changes that \"apply" + list + "\" makes, in its order.");
    w.Comment("Service and program steps cannot be carried here; they stand as comments.");
    w.Comment("The program writes a value only into a key that exists; an import creates the key.");
    std::size_t next = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        w.Blank();
        w.Comment(TweakTitle(ids[i], labels));
        const std::string skip = SkipReason(ids[i]);
        if (!skip.empty()) {
            w.Comment(skip);
            continue;
        }
        // Why a step does nothing here, said once per section.
        std::string said;
        auto note = [&](const Step& s) {
            if (s.takesEffect || s.why == said) return;
            w.Comment("on this system: " + s.why);
            said = s.why;
        };
        for (; next < steps.size() && steps[next].order == i; ++next) {
            const Step& s = steps[next];
            switch (s.kind) {
                case StepKind::SetValue:
                    if (w.Section(s.root, s.key)) said.clear();
                    note(s);
                    w.Value(s.name, s.type, s.data);
                    break;
                case StepKind::DeleteValue:
                    if (w.Section(s.root, s.key)) said.clear();
                    note(s);
                    w.DeleteValue(s.name);
                    break;
                case StepKind::DeleteKey:
                    note(s);
                    w.DeleteKey(s.root, StepPath(s));
                    said.clear();
                    break;
                case StepKind::CreateKey: {
                    // A key the next step creates below it is made by that
                    // step's section as well.
                    const bool implied = next + 1 < steps.size() && steps[next + 1].order == i &&
                                         steps[next + 1].kind == StepKind::CreateKey &&
                                         steps[next + 1].root == s.root &&
                                         SameName(steps[next + 1].key, StepPath(s));
                    if (implied) break;
                    if (w.Section(s.root, StepPath(s))) said.clear();
                    // An existing key is only opened; only a missing base
                    // keeps the chain from being made.
                    if (s.now == "missing") note(s);
                    break;
                }
                default:
                    w.Comment(ChangeText(s));
                    break;
            }
        }
    }
    return w.Text();
}

}  // namespace qlcli
