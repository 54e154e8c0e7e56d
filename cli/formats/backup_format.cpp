#include "cli/formats/backup_format.h"

#include "cli/formats/text.h"
#include "base/text_forms.h"

#include <cstdio>
#include <unordered_map>

namespace qlcli {

const char kBackupMagic[] = "quietlynx-backup";
const char kUnknownEffect[] = "unknown";

namespace {

const char* const kComments[] = {
    "# Quietlynx backup: the state before \"quietlynx-cli apply\" changed anything.",
    "# Put it back with: quietlynx-cli undo FILE",
    "# One entry per line; the format is described in cli/BACKUP_FORMAT.md.",
};

std::string Quote(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out = "\"";
    for (char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    return out + "\"";
}

// A root with the view it was reached in, where it names one.
std::string RootToken(ql::RegKey root) {
    const ql::RegView view = ql::ViewOf(root);
    return std::string(RootName(root)) + (view == ql::RegView::Bits64   ? ":64"
                                          : view == ql::RegView::Bits32 ? ":32"
                                                                        : "");
}

std::string ValueState(const PlaceState& s) {
    if (!s.Present()) return "absent";
    return "present " + std::to_string(s.number) + " " + (s.data.empty() ? "-" : Hex(s.data));
}

std::string EntryLine(const BackupEntry& e) {
    switch (e.kind) {
        case EntryKind::Key:
            return std::string("key ") + RootToken(e.root) + " " + Quote(e.path) +
                   (e.before.Present() ? " present" : " absent") + " then" +
                   (e.after.Present() ? " present" : " absent");
        case EntryKind::Value:
            return std::string("value ") + RootToken(e.root) + " " + Quote(e.path) + " " + Quote(e.name) +
                   " " + ValueState(e.before) + " then " + ValueState(e.after);
        case EntryKind::Service: {
            std::string line = "service " + Quote(e.name);
            if (!e.before.Present()) return line + " absent";
            const char* running = e.running == Running::Yes ? "running"
                                  : e.running == Running::No ? "stopped"
                                                             : "unknown";
            return line + " present " + std::to_string(e.before.number) + " " + running + " then " +
                   std::to_string(e.after.number);
        }
    }
    return std::string();
}

std::string CrcText(std::uint32_t crc) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08lx", static_cast<unsigned long>(crc));
    return buf;
}

// Splits a line into tokens: bare words, or quoted texts with their escapes
// resolved. Tokens are separated by exactly one blank.
bool Tokenize(const std::string& line, std::vector<std::string>* tokens, std::string* why) {
    tokens->clear();
    std::size_t i = 0;
    while (i < line.size()) {
        std::string tok;
        if (line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i];
                if (c == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                if (c == '\\') {
                    if (i + 1 >= line.size()) break;
                    const char n = line[i + 1];
                    if (n == '\\' || n == '"') {
                        tok += n;
                        i += 2;
                        continue;
                    }
                    Bytes b;
                    if (n == 'x' && i + 3 < line.size() && ParseHex(line.substr(i + 2, 2), &b)) {
                        tok += static_cast<char>(b[0]);
                        i += 4;
                        continue;
                    }
                    *why = "bad escape in a quoted text";
                    return false;
                }
                tok += c;
                ++i;
            }
            if (!closed) {
                *why = "unterminated quoted text";
                return false;
            }
            // Marks the token as quoted, so that a bare word cannot stand for it.
            tok.insert(tok.begin(), '"');
        } else {
            while (i < line.size() && line[i] != ' ') {
                if (line[i] == '"') {
                    *why = "quote inside a word";
                    return false;
                }
                tok += line[i++];
            }
        }
        tokens->push_back(tok);
        if (i < line.size()) {
            if (line[i] != ' ' || i + 1 == line.size() || line[i + 1] == ' ') {
                *why = "tokens must be separated by one blank";
                return false;
            }
            ++i;
        }
    }
    return true;
}

bool IsQuoted(const std::string& tok) { return !tok.empty() && tok[0] == '"'; }
std::string Unquoted(const std::string& tok) { return tok.substr(1); }

bool ParseNumber(const std::string& tok, std::uint32_t* out) {
    if (tok.empty() || tok.size() > 10) return false;
    std::uint64_t v = 0;
    for (char c : tok) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// A root, and from version 4 on the view it was reached in: ":64" or ":32"
// behind its name.
bool ParseRoot(const std::string& tok, ql::RegKey* root, bool withViews) {
    if (IsQuoted(tok)) return false;
    const std::size_t colon = tok.find(':');
    if (colon == std::string::npos) return RootFromName(tok, root);
    if (!withViews || !RootFromName(tok.substr(0, colon), root)) return false;
    const std::string view = tok.substr(colon + 1);
    if (view != "64" && view != "32") return false;
    *root = ql::InView(*root, view == "64" ? ql::RegView::Bits64 : ql::RegView::Bits32);
    return true;
}


bool Bad(std::string* why, const char* text) {
    *why = text;
    return false;
}

bool ParseValueState(const std::vector<std::string>& t, std::size_t* i, PlaceState* s, std::string* why) {
    if (*i >= t.size()) return Bad(why, "a value state is missing");
    if (t[*i] == "absent") {
        *s = PlaceState::Absent();
        ++*i;
        return true;
    }
    if (t[*i] != "present" || *i + 2 >= t.size()) {
        return Bad(why, "a value is present (with type and data) or absent");
    }
    std::uint32_t type = 0;
    if (!ParseNumber(t[*i + 1], &type)) return Bad(why, "bad value type");
    Bytes bytes;
    const std::string& data = t[*i + 2];
    if (data != "-" && (data.empty() || !ParseHex(data, &bytes))) return Bad(why, "bad hex data");
    *s = PlaceState::ValueOf(type, std::move(bytes));
    *i += 3;
    return true;
}

bool ParseKeyState(const std::string& tok, PlaceState* s, std::string* why) {
    if (tok == "present") *s = PlaceState::KeyPresent();
    else if (tok == "absent") *s = PlaceState::Absent();
    else return Bad(why, "a key is present or absent");
    return true;
}

bool ParseEntry(const std::vector<std::string>& t, bool withViews, BackupEntry* e, std::string* why) {
    const std::string& kind = t[0];
    if (kind == "key") {
        e->kind = EntryKind::Key;
        if (t.size() != 6) return Bad(why, "a key entry has 6 fields");
        if (!ParseRoot(t[1], &e->root, withViews)) return Bad(why, "unknown registry root");
        if (!IsQuoted(t[2]) || Unquoted(t[2]).empty()) return Bad(why, "the key path must be a quoted text");
        e->path = Unquoted(t[2]);
        if (t[4] != "then") return Bad(why, "the state after apply follows \"then\"");
        return ParseKeyState(t[3], &e->before, why) && ParseKeyState(t[5], &e->after, why);
    }
    if (kind == "value") {
        e->kind = EntryKind::Value;
        if (t.size() < 4) return Bad(why, "a value entry names its root, key and value");
        if (!ParseRoot(t[1], &e->root, withViews)) return Bad(why, "unknown registry root");
        if (!IsQuoted(t[2]) || Unquoted(t[2]).empty()) return Bad(why, "the key path must be a quoted text");
        if (!IsQuoted(t[3])) return Bad(why, "the value name must be a quoted text");
        e->path = Unquoted(t[2]);
        e->name = Unquoted(t[3]);
        std::size_t i = 4;
        if (!ParseValueState(t, &i, &e->before, why)) return false;
        if (i >= t.size() || t[i] != "then") return Bad(why, "the state after apply follows \"then\"");
        ++i;
        if (!ParseValueState(t, &i, &e->after, why)) return false;
        if (i != t.size()) return Bad(why, "text after the value's state");
        return true;
    }
    if (kind == "service") {
        e->kind = EntryKind::Service;
        if (t.size() != 3 && t.size() != 7) return Bad(why, "a service entry has 3 or 7 fields");
        if (!IsQuoted(t[1]) || Unquoted(t[1]).empty()) return Bad(why, "the service name must be a quoted text");
        e->name = Unquoted(t[1]);
        if (t[2] == "absent") {
            if (t.size() != 3) return Bad(why, "an absent service has no start type");
            e->before = PlaceState::Absent();
            e->after = PlaceState::Absent();
            return true;
        }
        if (t[2] != "present" || t.size() != 7) {
            return Bad(why, "a service is present (with start type, state and the start type after) or absent");
        }
        std::uint32_t before = 0, after = 0;
        if (!ParseNumber(t[3], &before) || before > 4) return Bad(why, "bad start type");
        e->before = PlaceState::StartTypeOf(before);
        if (t[4] == "running") e->running = Running::Yes;
        else if (t[4] == "stopped") e->running = Running::No;
        else if (t[4] == "unknown") e->running = Running::Unknown;
        else return Bad(why, "a service is running, stopped or unknown");
        if (t[5] != "then") return Bad(why, "the start type after apply follows \"then\"");
        if (!ParseNumber(t[6], &after) || after > 4) return Bad(why, "bad start type");
        e->after = PlaceState::StartTypeOf(after);
        return true;
    }
    *why = "unknown entry \"" + kind + "\"";
    return false;
}

bool IsTime(const std::string& t) {
    // 2026-12-18T19:04:05Z
    static const char pattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (t.size() != sizeof pattern - 1) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (pattern[i] == 'd' ? (t[i] < '0' || t[i] > '9') : t[i] != pattern[i]) return false;
    }
    return true;
}

const std::uint32_t* CrcTable() {
    static std::uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    return table;
}

}  // namespace

bool operator==(const BackupEntry& a, const BackupEntry& b) {
    return a.kind == b.kind && a.root == b.root && a.path == b.path && a.name == b.name &&
           a.before == b.before && a.after == b.after && a.running == b.running;
}

bool operator==(const Backup& a, const Backup& b) {
    return a.computer == b.computer && a.user == b.user && a.time == b.time && a.ids == b.ids &&
           a.effects == b.effects && a.entries == b.entries;
}

std::string SubjectOf(EntryKind kind, ql::RegKey root, const std::string& path, const std::string& name) {
    std::string s = kind == EntryKind::Key ? "k" : kind == EntryKind::Value ? "v" : "s";
    if (kind == EntryKind::Service) return s + LowerAscii(name);
    s += std::to_string(static_cast<unsigned long long>(root));
    for (const std::string& part : ql::SplitKeyPath(path)) s += "\\" + LowerAscii(part);
    if (kind == EntryKind::Value) s += std::string(1, '\0') + LowerAscii(name);
    return s;
}

std::string SubjectOf(const BackupEntry& e) { return SubjectOf(e.kind, e.root, e.path, e.name); }

bool SameSubject(const BackupEntry& a, const BackupEntry& b) { return SubjectOf(a) == SubjectOf(b); }

std::uint32_t Crc32(const std::string& bytes, std::uint32_t crc) {
    const std::uint32_t* table = CrcTable();
    crc = ~crc;
    for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string WriteBackup(const Backup& backup) {
    std::vector<std::string> lines;
    lines.push_back(std::string(kBackupMagic) + " " + std::to_string(kBackupVersion));
    for (const char* c : kComments) lines.push_back(c);
    lines.push_back("computer " + Quote(backup.computer));
    lines.push_back("user " + Quote(backup.user));
    lines.push_back("time " + backup.time);
    std::string ids = "ids";
    for (TweakId id : backup.ids) ids += " " + std::to_string(id);
    lines.push_back(ids);
    std::string effects = "effects";
    for (std::size_t i = 0; i < backup.ids.size(); ++i) {
        effects += " " + (i < backup.effects.size() ? backup.effects[i] : std::string(kUnknownEffect));
    }
    lines.push_back(effects);
    for (const BackupEntry& e : backup.entries) lines.push_back(EntryLine(e));
    std::uint32_t crc = 0;
    std::string text;
    for (const std::string& l : lines) {
        crc = Crc32(l + "\n", crc);
        text += l + "\r\n";
    }
    text += "end " + std::to_string(backup.entries.size()) + " " + CrcText(crc) + "\r\n";
    return text;
}

ParseError ParseBackup(const std::string& text, Backup* out, std::string* error) {
    if (text.size() > kMaxBackupBytes) {
        *error = "the file is larger than " + std::to_string(kMaxBackupBytes / 1024) + " KiB; no backup is that large";
        return ParseError::TooLarge;
    }
    // Lines, each without its line end (LF, or CR LF).
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t nl = text.find('\n', start);
        const bool ended = nl != std::string::npos;
        std::string line = text.substr(start, ended ? nl - start : std::string::npos);
        if (ended && !line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = ended ? nl + 1 : text.size();
    }
    const std::string magic = std::string(kBackupMagic) + " ";
    if (lines.empty() || lines[0].compare(0, magic.size(), magic) != 0) {
        *error = "not a quietlynx backup file";
        return ParseError::Foreign;
    }
    int version = 0;
    for (int v = kOldestBackupVersion; v <= kBackupVersion; ++v) {
        if (lines[0] == magic + std::to_string(v)) version = v;
    }
    if (version == 0) {
        std::string found = lines[0].substr(magic.size(), 16);
        for (char& ch : found) {
            if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F) ch = '?';
        }
        *error = "backup format \"" + found + "\" is not supported (only " + std::to_string(kOldestBackupVersion) +
                 " to " + std::to_string(kBackupVersion) + ")";
        return ParseError::Version;
    }
    auto damaged = [&](std::size_t lineIndex, const std::string& why) {
        *error = "damaged backup file: line " + std::to_string(lineIndex + 1) + ": " + why;
        return ParseError::Damaged;
    };

    Backup backup;
    // Each header line in its turn, then the entries.
    enum Stage { Computer, User, Time, Ids, Effects, Entries } stage = Computer;
    std::uint32_t crc = 0;
    std::unordered_map<std::string, std::size_t> seen;  // subject -> line index
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        for (char ch : line) {
            const auto b = static_cast<unsigned char>(ch);
            if (b < 0x20 || b >= 0x7F) return damaged(i, "a character outside printable ASCII");
        }
        if (line.compare(0, 4, "end ") == 0) {
            std::vector<std::string> t;
            std::string why;
            std::uint32_t count = 0;
            Bytes crcBytes;
            if (!Tokenize(line, &t, &why) || t.size() != 3 || !ParseNumber(t[1], &count) ||
                t[2].size() != 8 || !ParseHex(t[2], &crcBytes)) {
                return damaged(i, "bad end line");
            }
            if (i + 1 != lines.size()) return damaged(i + 1, "text after the end line");
            if (stage != Entries) {
                return damaged(i, version >= 3 ? "the header lines (computer, user, time, ids, effects) are not all there"
                                                : "the header lines (computer, user, time, ids) are not all there");
            }
            if (count != backup.entries.size()) {
                return damaged(i, "the end line counts " + std::to_string(count) + " entries, the file holds " +
                                      std::to_string(backup.entries.size()));
            }
            if (LowerAscii(t[2]) != CrcText(crc)) {
                return damaged(i, "checksum mismatch (the file was changed or cut)");
            }
            backup.version = version;
            *out = std::move(backup);
            return ParseError::None;
        }
        crc = Crc32(line + "\n", crc);
        if (i == 0 || (!line.empty() && line[0] == '#')) continue;
        std::vector<std::string> t;
        std::string why;
        if (line.empty()) return damaged(i, "empty line");
        if (!Tokenize(line, &t, &why)) return damaged(i, why);
        switch (stage) {
            case Computer:
            case User:
                if (t.size() != 2 || t[0] != (stage == Computer ? "computer" : "user") || !IsQuoted(t[1]) ||
                    Unquoted(t[1]).empty()) {
                    return damaged(i, stage == Computer ? "expected the computer line: computer \"NAME\""
                                                        : "expected the user line: user \"SID\"");
                }
                (stage == Computer ? backup.computer : backup.user) = Unquoted(t[1]);
                stage = stage == Computer ? User : Time;
                continue;
            case Time:
                if (t.size() != 2 || t[0] != "time" || !IsTime(t[1])) {
                    return damaged(i, "expected the time line: time YYYY-MM-DDTHH:MM:SSZ");
                }
                backup.time = t[1];
                stage = Ids;
                continue;
            case Ids:
                if (t[0] != "ids") return damaged(i, "expected the ids line");
                if (t.size() < 2) return damaged(i, "no ids");
                for (std::size_t k = 1; k < t.size(); ++k) {
                    std::uint32_t id = 0;
                    if (!ParseNumber(t[k], &id) || id >= static_cast<std::uint32_t>(ql::kTweakSlots)) {
                        return damaged(i, "bad id \"" + t[k].substr(0, 16) + "\"");
                    }
                    backup.ids.push_back(static_cast<TweakId>(id));
                }
                if (version >= 3) {
                    stage = Effects;
                } else {
                    backup.effects.assign(backup.ids.size(), kUnknownEffect);
                    stage = Entries;
                }
                continue;
            case Effects:
                if (t[0] != "effects") return damaged(i, "expected the effects line");
                if (t.size() != backup.ids.size() + 1) {
                    return damaged(i, "the effects line names " + std::to_string(t.size() - 1) + " states for " +
                                          std::to_string(backup.ids.size()) + " ids");
                }
                for (std::size_t k = 1; k < t.size(); ++k) {
                    if (t[k] != "yes" && t[k] != "no" && t[k] != "n/a" && t[k] != kUnknownEffect) {
                        return damaged(i, "bad state \"" + t[k].substr(0, 16) + "\" (yes, no, n/a or unknown)");
                    }
                    backup.effects.push_back(t[k]);
                }
                stage = Entries;
                continue;
            case Entries:
                break;
        }
        BackupEntry e;
        if (!ParseEntry(t, version >= 4, &e, &why)) return damaged(i, why);
        e.line = i + 1;
        const auto inserted = seen.emplace(SubjectOf(e), i);
        if (!inserted.second) {
            return damaged(i, "repeats the entry of line " + std::to_string(inserted.first->second + 1));
        }
        backup.entries.push_back(std::move(e));
    }
    *error = "damaged backup file: no end line (the file is cut short)";
    return ParseError::Damaged;
}

}  // namespace qlcli
