#include "tests/engine/fresh_xp.h"

#include <cstring>

using namespace ql;

namespace qltest {


const char* const kOfficeValues[4] = {"DWNeverUpload", "DWNoExternalURL", "DWNoFileCollection",
                                      "DWNoSecondLevelCollection"};
const char kMessengerPath[] = "C:\\Programme\\Messenger\\msmsgs.exe";
const char kSupportAccount[] = "SUPPORT_388945a0";
const char* const kServiceNames[5] = {"ERSvc", "wuauserv", "W32Time", "Schedule", "upnphost"};

std::vector<std::uint8_t> DwordBytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> TextBytes(const std::string& text) {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

Fact KeyFact(RegKey root, const std::string& key) { return Fact{Fact::Key, root, key, "", 0, {}}; }
Fact NoKeyFact(RegKey root, const std::string& key) {
    return Fact{Fact::NoKey, root, key, "", 0, {}};
}
Fact ValueFact(RegKey root, const std::string& key, const std::string& name, std::uint32_t type,
               std::vector<std::uint8_t> bytes) {
    return Fact{Fact::Value, root, key, name, type, std::move(bytes)};
}
Fact DwordFact(RegKey root, const std::string& key, const std::string& name, std::uint32_t v) {
    return ValueFact(root, key, name, kRegDword, DwordBytes(v));
}
Fact TextFact(RegKey root, const std::string& key, const std::string& name,
              const std::string& text) {
    return ValueFact(root, key, name, kRegSz, TextBytes(text));
}
Fact NoValueFact(RegKey root, const std::string& key, const std::string& name) {
    return Fact{Fact::NoValue, root, key, name, 0, {}};
}

namespace {

const char* RootText(RegKey root) {
    switch (root) {
        case kClassesRoot: return "HKCR";
        case kCurrentUser: return "HKCU";
        case kLocalMachine: return "HKLM";
        case kUsers: return "HKU";
        default: return "?";
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

std::string Describe(const Fact& f) {
    // A root marked with a view names it, as the backup file does.
    const char* view = ViewOf(f.root) == RegView::Bits64 ? ":64" : ViewOf(f.root) == RegView::Bits32 ? ":32" : "";
    const std::string where = std::string(RootText(PlainRoot(f.root))) + view + "\\" + f.key;
    switch (f.kind) {
        case Fact::Key: return "key " + where;
        case Fact::NoKey: return "no key " + where;
        case Fact::NoValue: return "no value " + where + " [" + f.name + "]";
        case Fact::Value:
            return "value " + where + " [" + f.name + "] " + std::to_string(f.type) + ":" +
                   Hex(f.bytes);
    }
    return "?";
}

void ApplyFacts(IRegistry& reg, const std::vector<Fact>& facts) {
    for (const Fact& f : facts) {
        RegKey h = 0;
        switch (f.kind) {
            case Fact::Key:
            case Fact::Value:
                if (reg.CreateKey(f.root, f.key.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                if (f.kind == Fact::Value) {
                    reg.SetValue(h, f.name.c_str(), f.type, f.bytes.data(),
                                 static_cast<std::uint32_t>(f.bytes.size()));
                }
                reg.CloseKey(h);
                break;
            case Fact::NoValue:
                if (reg.OpenKey(f.root, f.key.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                reg.DeleteValue(h, f.name.c_str());
                reg.CloseKey(h);
                break;
            case Fact::NoKey: {
                const auto cut = f.key.rfind('\\');
                const std::string parent = cut == std::string::npos ? "" : f.key.substr(0, cut);
                const std::string leaf = cut == std::string::npos ? f.key : f.key.substr(cut + 1);
                if (reg.OpenKey(f.root, parent.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                reg.DeleteKey(h, leaf.c_str());
                reg.CloseKey(h);
                break;
            }
        }
    }
}

std::string CheckFact(IRegistry& reg, const Fact& f) {
    RegKey h = 0;
    const bool open = reg.OpenKey(f.root, f.key.c_str(), kKeyRead, &h) == kErrorSuccess;
    std::string found;
    switch (f.kind) {
        case Fact::Key:
            if (!open) found = "key missing";
            break;
        case Fact::NoKey:
            if (open) found = "key present";
            break;
        case Fact::Value:
        case Fact::NoValue: {
            if (!open) {
                if (f.kind == Fact::Value) found = "key missing";
                break;
            }
            std::vector<std::uint8_t> buf(4096);
            std::uint32_t size = static_cast<std::uint32_t>(buf.size());
            std::uint32_t type = 0;
            const long r = reg.QueryValue(h, f.name.c_str(), &type, buf.data(), &size);
            if (r != kErrorSuccess) {
                if (f.kind == Fact::Value) found = "value missing (" + std::to_string(r) + ")";
                break;
            }
            buf.resize(size);
            if (f.kind == Fact::NoValue) {
                found = "value present " + std::to_string(type) + ":" + Hex(buf);
            } else if (type != f.type || buf != f.bytes) {
                found = "value " + std::to_string(type) + ":" + Hex(buf);
            }
            break;
        }
    }
    if (open) reg.CloseKey(h);
    return found.empty() ? found : Describe(f) + ": " + found;
}

const std::vector<Fact>& FreshXpRegistry() {
    using namespace path;
    static const std::vector<Fact> facts = [] {
        std::vector<Fact> v = {
            KeyFact(kCurrentUser, kPrefs),
            NoValueFact(kCurrentUser, kPrefs, "SilentAcquisition"),
            NoValueFact(kCurrentUser, kPrefs, "SendUserGUID"),
            NoValueFact(kCurrentUser, kPrefs, "UpgradeCodecPrompt"),
            DwordFact(kLocalMachine, kErrorReporting, "DoReport", 1),
            DwordFact(kLocalMachine, kErrorReporting, "ShowUI", 1),
            KeyFact(kCurrentUser, kWebcheck),
            NoValueFact(kCurrentUser, kWebcheck, "NoScheduledUpdates"),
            KeyFact(kCurrentUser, kIeMain),
            NoValueFact(kCurrentUser, kIeMain, "NoUpdateCheck"),
            DwordFact(kCurrentUser, kInetSettings, "EnableNegotiate", 1),
            DwordFact(kLocalMachine, kTerminalServer, "fAllowToGetHelp", 1),
            TextFact(kLocalMachine, kW32TimeParams, "Type", "NTP"),
            KeyFact(kLocalMachine, kExplorerAdvanced),
            NoValueFact(kLocalMachine, kExplorerAdvanced, "EnableBalloonTips"),
            DwordFact(kLocalMachine, kMemoryManagement, "ClearPageFileAtShutdown", 0),
            KeyFact(kLocalMachine, kOutlookExpress),
            NoValueFact(kLocalMachine, kOutlookExpress, "Hide Messenger"),
            TextFact(kCurrentUser, kRun, "MSMSGS",
                     std::string("\"") + kMessengerPath + "\" /background"),
            TextFact(kClassesRoot, kMessengerServer, "", kMessengerPath),
            TextFact(kLocalMachine, kAlexa, "Script", "C:\\WINDOWS\\web\\related.htm"),
            KeyFact(kCurrentUser, kCurrentVersion),
            NoKeyFact(kCurrentUser, kGroupPolicyObjects),
            KeyFact(kCurrentUser, kUserPolicies),
            NoKeyFact(kCurrentUser, std::string(kUserPolicies) + "\\Office"),
            KeyFact(kUsers, kDefaultPolicies),
            NoKeyFact(kUsers, std::string(kDefaultPolicies) + "\\Office"),
            // Windows XP keeps its own machine policies below this key (the
            // certificates'); those of Windows 10 and 11 are not there.
            KeyFact(kLocalMachine, kUserPolicies),
            DwordFact(kLocalMachine, kOfficeInstall, "InstallCount", 1),
            TextFact(kLocalMachine, kWindowsNt, "SystemRoot", "C:\\WINDOWS"),
        };
        return v;
    }();
    return facts;
}

const PrefixKeeps* KeptByWinePrefix(const Fact& f) {
    if (f.kind != Fact::Key && f.kind != Fact::Value) return nullptr;
    return WinePrefixKeepsFor(f.root, f.key, f.kind == Fact::Value, f.name);
}

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

bool RootFromName(const std::string& name, RegKey* root) {
    static const struct {
        const char* name;
        RegKey root;
    } kRoots[] = {{"HKEY_CLASSES_ROOT", kClassesRoot},
                  {"HKEY_CURRENT_USER", kCurrentUser},
                  {"HKEY_LOCAL_MACHINE", kLocalMachine},
                  {"HKEY_USERS", kUsers}};
    for (const auto& r : kRoots) {
        if (name == r.name) {
            *root = r.root;
            return true;
        }
    }
    return false;
}

// A place as the file names it, compared without regard to case.
struct Place {
    RegKey root = 0;
    std::string key;
    bool operator==(const Place& o) const { return root == o.root && Lower(key) == Lower(o.key); }
};

struct Entry {
    Place place;
    bool isValue = false;
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> bytes;
    bool laidDown = true;  // false: named on a ";-" line
    std::string text;      // the line, for messages
};

// A quoted text from *pos (at the opening quote); regedit's escapes \\ and \".
bool ReadQuoted(const std::string& line, std::size_t* pos, std::string* out) {
    if (*pos >= line.size() || line[*pos] != '"') return false;
    out->clear();
    for (std::size_t i = *pos + 1; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            *out += line[++i];
        } else if (line[i] == '"') {
            *pos = i + 1;
            return true;
        } else {
            *out += line[i];
        }
    }
    return false;
}

// "[ROOT\key]", then for a value `"name"=` or `@=`, then `"text"` or `dword:xxxxxxxx`.
bool ParseEntry(const std::string& line, Entry* e, std::string* why) {
    const std::size_t close = line.find(']');
    if (line.empty() || line[0] != '[' || close == std::string::npos) {
        *why = "not a key";
        return false;
    }
    const std::string path = line.substr(1, close - 1);
    const std::size_t cut = path.find('\\');
    if (cut == std::string::npos || !RootFromName(path.substr(0, cut), &e->place.root)) {
        *why = "unknown root";
        return false;
    }
    e->place.key = path.substr(cut + 1);
    std::size_t pos = close + 1;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos == line.size()) return true;
    return false;
}

bool ParseValue(const std::string& line, Entry* e, std::string* why) {
    std::size_t pos = 0;
    if (line.compare(0, 2, "@=") == 0) {
        e->name.clear();
        pos = 1;
    } else if (!ReadQuoted(line, &pos, &e->name)) {
        *why = "not a value";
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') {
        *why = "no '='";
        return false;
    }
    ++pos;
    std::string text;
    if (ReadQuoted(line, &pos, &text)) {
        e->type = kRegSz;
        e->bytes = TextBytes(text);
    } else if (line.compare(pos, 6, "dword:") == 0 && line.size() == pos + 14) {
        e->type = kRegDword;
        e->bytes = DwordBytes(static_cast<std::uint32_t>(std::stoul(line.substr(pos + 6), nullptr, 16)));
        pos = line.size();
    } else {
        *why = "data neither a text nor a dword";
        return false;
    }
    if (pos != line.size()) {
        *why = "text after the data";
        return false;
    }
    e->isValue = true;
    return true;
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

bool Under(const Place& inner, const Place& outer) {
    if (inner.root != outer.root) return false;
    const std::string a = Lower(inner.key), b = Lower(outer.key);
    return a == b || (a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '\\');
}

}  // namespace

std::vector<std::string> CompareDefaultsFile(const std::string& regText, const std::vector<Fact>& facts,
                                             const std::function<bool(const Fact&)>& keptByThePrefix) {
    std::vector<std::string> problems;
    std::vector<Entry> entries;
    Place section;
    bool inSection = false;
    std::size_t start = 0;
    int lineNo = 0;
    while (start <= regText.size()) {
        std::size_t end = regText.find('\n', start);
        if (end == std::string::npos) end = regText.size();
        const std::string line = Trim(regText.substr(start, end - start));
        start = end + 1;
        ++lineNo;
        if (line.empty() || (lineNo == 1 && line == "REGEDIT4")) continue;
        const std::string where = "line " + std::to_string(lineNo) + " (" + line + "): ";
        std::string why;
        if (line.compare(0, 2, ";-") == 0) {
            // One the file leaves to the prefix: a key, or a key and a value.
            const std::string rest = Trim(line.substr(2));
            const std::size_t close = rest.find(']');
            Entry e;
            e.laidDown = false;
            e.text = line;
            if (close == std::string::npos || !ParseEntry(rest.substr(0, close + 1), &e, &why)) {
                problems.push_back(where + (why.empty() ? "not a key" : why));
                continue;
            }
            const std::string value = Trim(rest.substr(close + 1));
            if (!value.empty() && !ParseValue(value, &e, &why)) {
                problems.push_back(where + why);
                continue;
            }
            entries.push_back(e);
            continue;
        }
        if (line[0] == ';') continue;
        Entry e;
        e.text = line;
        if (line[0] == '[') {
            if (!ParseEntry(line, &e, &why)) {
                problems.push_back(where + (why.empty() ? "not a key" : why));
                inSection = false;
                continue;
            }
            section = e.place;
            inSection = true;
            entries.push_back(e);
            continue;
        }
        if (!inSection) {
            problems.push_back(where + "a value outside a key");
            continue;
        }
        e.place = section;
        if (!ParseValue(line, &e, &why)) {
            problems.push_back(where + why);
            continue;
        }
        entries.push_back(e);
    }

    // What the file says must be what a fresh XP has.
    for (const Entry& e : entries) {
        bool known = false;
        for (const Fact& f : facts) {
            const Place fp{f.root, f.key};
            if (f.kind == Fact::NoKey && e.laidDown && Under(e.place, fp)) {
                problems.push_back(e.text + ": a fresh XP has no such key");
            }
            if (f.kind == Fact::NoValue && e.laidDown && e.isValue && fp == e.place &&
                Lower(f.name) == Lower(e.name)) {
                problems.push_back(e.text + ": a fresh XP has no such value");
            }
            if (!(fp == e.place)) continue;
            if (!e.isValue && (f.kind == Fact::Key || f.kind == Fact::Value)) known = true;
            if (e.isValue && f.kind == Fact::Value && Lower(f.name) == Lower(e.name)) {
                known = true;
                if (f.type != e.type || f.bytes != e.bytes) {
                    problems.push_back(e.text + ": a fresh XP has " + Describe(f));
                }
            }
        }
        if (!known) problems.push_back(e.text + ": not a fact of a fresh XP");
    }
    // And every key and value a fresh XP has must be in it, one way or the other.
    for (const Fact& f : facts) {
        if (f.kind != Fact::Key && f.kind != Fact::Value) continue;
        const Place fp{f.root, f.key};
        bool laid = false, left = false;
        for (const Entry& e : entries) {
            if (!(e.place == fp)) continue;
            if ((f.kind == Fact::Key && !e.isValue) ||
                (f.kind == Fact::Value && e.isValue && Lower(f.name) == Lower(e.name))) {
                (e.laidDown ? laid : left) = true;
            }
        }
        const bool kept = keptByThePrefix(f);
        if (!laid && !left) {
            problems.push_back(Describe(f) + ": neither laid down nor left to the prefix");
        } else if (kept && laid) {
            problems.push_back(Describe(f) + ": laid down, but the prefix keeps its own");
        } else if (!kept && left) {
            problems.push_back(Describe(f) + ": left to the prefix, which keeps nothing of its own there");
        }
    }
    return problems;
}

void InstallFreshXpInto(MemoryRegistry& registry, MemoryServices& services, MemorySystem& system) {
    ApplyFacts(registry, FreshXpRegistry());
    for (const char* name : kServiceNames) services.Install(name, kServiceAutoStart, true);
    system.suiteMask = 0x0100;
    system.accounts = {kSupportAccount};
    registry.ClearLog();
    services.ClearLog();
}

void InstallFreshXp(MemoryPlatform& p) { InstallFreshXpInto(p.registry, p.services, p.system); }

void PlayPrograms(MemoryPlatform& p) {
    p.system.onStart = [&p](const MemorySystem::Start& s) {
        if (s.file == "C:\\WINDOWS\\system32\\RunDll32.exe" &&
            s.parameters.find("msmsgs.inf,BLC.Remove") != std::string::npos) {
            ApplyFacts(p.registry, {NoKeyFact(kClassesRoot, path::kMessengerServer)});
        } else if (s.file == "C:\\WINDOWS\\system32\\net.exe" && s.parameters == " user SUPPORT_388945a0 /delete") {
            p.system.accounts.erase(kSupportAccount);
        }
    };
}

}  // namespace qltest
