#include "tests/cli/cli_fixture.h"

#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <map>
#include <random>

#include "app/command_line.h"
#include "cli/status.h"
#include "cli/formats/backup_auth.h"
#include "engine/catalog.h"
#include "base/names.h"
#include "tests/engine/catalog_places.h"
#include "tests/engine/fresh_xp.h"

namespace qltest {

std::string TestLabel(int id) {
    switch (id) {
        case 2: return "Lizenzen nicht automatisch erwerben";
        case 1: return "MediaPlayer";
        case 9: return "Internet Explorer 6";
        case 11: return "Keine \xC3\x9C" "berpr\xC3\xBC" "fung auf Updates";
        case 17: return "Dienst f\xC3\xBCr automatische Updates deaktivieren";
        default: return "label " + std::to_string(id);
    }
}

CliFixture::CliFixture() {
    static int count = 0;
    records.path = (std::filesystem::temp_directory_path() /
                    ("ql_records_" + std::to_string(::getpid()) + "_" + std::to_string(++count)))
                       .string();
    std::filesystem::create_directories(records.path);
    env.platform = ql::Platform{&mem.registry, &mem.services, &mem.system, &prompts};
    env.console = &console;
    env.probe = &probe;
    env.files = &files;
    env.backupKey = &backupKey;
    env.records = &records;
    env.identity = [this] { return who; };
    env.labels = TestLabel;
    env.lastError = [this] { return lastError(); };
    env.adminRights = [this](std::string* why) {
        if (!admin) *why = noRightsReason;
        return admin;
    };
    env.version = "3.4.1.0";
}

CliFixture::~CliFixture() {
    std::error_code error;
    std::filesystem::remove_all(records.path, error);
}

Result CliFixture::Run(const std::vector<std::string>& args) {
    console.Reset();
    lastError.Mark();
    Result r;
    r.code = qlcli::RunCli(args, env);
    r.out = console.out;
    r.err = console.err;
    return r;
}

std::string CliFixture::State() const {
    return mem.registry.Dump() + mem.services.Dump();
}

const std::vector<OwnChoice>& PrepareXpChoices() {
    namespace x = ::qltest::xppath;
    using C = OwnChoice;
    constexpr ql::RegKey hklm = ql::kLocalMachine;
    constexpr ql::RegKey hklm32 = ql::InView(ql::kLocalMachine, ql::RegView::Bits32);
    static const std::vector<OwnChoice> choices = {
        {hklm, x::kAlexa, "Script", C::Text, "C:\\alexa\\script.htm", 0, false, "a script path of its own"},
        {hklm, x::kAlexa, "ButtonText", C::Text, "Alexa", 0, false,
         "a second value, so that the key goes with more than one"},
        {ql::kCurrentUser, x::kInetSettings, "EnableNegotiate", C::LeftOut, nullptr, 0, false,
         "absent, which reads as not in effect as 1 does"},
        {hklm, x::kOfficeInstall, "InstallCount", C::LeftOut, nullptr, 0, true, "Office XP is not installed"},
        // The 64-bit system's 32-bit view.
        {hklm32, x::kAlexa, "Script", C::Text, "C:\\alexa32\\script.htm", 0, false,
         "the 32-bit copy's script path of its own"},
        {hklm32, x::kAlexa, "ButtonText", C::LeftOut, nullptr, 0, false, "the 32-bit copy holds one value"},
        {hklm32, x::kOfficeInstall, "InstallCount", C::Text, "1", 0, false,
         "Office XP, a 32-bit program, installed, its count as text"},
        {hklm32, x::kErrorReporting, "DoReport", C::Number, nullptr, 0, false, "a stale copy that reads as applied"},
        {hklm32, x::kErrorReporting, "ShowUI", C::Number, nullptr, 0, false, "a stale copy that reads as applied"},
        {hklm32, x::kExplorerAdvanced, "EnableBalloonTips", C::Number, nullptr, 0, false,
         "a stale copy that reads as applied"},
        {hklm32, x::kWindowsNt, "SystemRoot", C::AsFact, nullptr, 0, false, "Windows' folder is in both views"},
    };
    return choices;
}

const OwnChoice* PrepareXpChoiceFor(ql::RegKey root, const std::string& key, const std::string& name) {
    const OwnChoice* plain = nullptr;
    for (const OwnChoice& c : PrepareXpChoices()) {
        if (ql::PlainRoot(c.root) != ql::PlainRoot(root) || !ql::SameName(key, c.key) || !ql::SameName(name, c.name)) {
            continue;
        }
        if (c.root == root) return &c;
        if (c.root == ql::PlainRoot(c.root)) plain = &c;
    }
    return plain;
}

namespace {

// The roots a place is laid at: with two views, each the catalog reads it
// through; with one, the place's own.
std::vector<ql::RegKey> RootsToLay(ql::RegKey root, const std::string& key, bool twoViews) {
    return twoViews ? CatalogRoots(root, key) : std::vector<ql::RegKey>{root};
}

// The roots a choice holds at.
std::vector<ql::RegKey> ChoiceRoots(const OwnChoice& c, bool twoViews) {
    if (c.root != ql::PlainRoot(c.root)) return twoViews ? std::vector<ql::RegKey>{c.root} : std::vector<ql::RegKey>{};
    std::vector<ql::RegKey> roots;
    for (ql::RegKey root : RootsToLay(c.root, c.key, twoViews)) {
        if (PrepareXpChoiceFor(twoViews ? root : c.root, c.key, c.name) == &c) roots.push_back(root);
    }
    return roots;
}

const Fact* ValueFactAt(ql::RegKey root, const std::string& key, const std::string& name) {
    for (const Fact& f : FreshXpRegistry()) {
        if (f.kind == Fact::Value && f.root == ql::PlainRoot(root) && ql::SameName(f.key, key) &&
            ql::SameName(f.name, name)) {
            return &f;
        }
    }
    return nullptr;
}

// The fresh XP's keys and values (an empty store holds none of its
// absences) at the roots they are laid at, but where a choice says otherwise.
void LayXp(ql::MemoryPlatform& p, bool twoViews) {
    ql::MemoryRegistry& r = p.registry;
    r.SetWow64(twoViews);  // so that StoredPath redirects as a 32-bit caller's open
    for (const Fact& f : FreshXpRegistry()) {
        if (f.kind != Fact::Key && f.kind != Fact::Value) continue;
        for (ql::RegKey root : RootsToLay(f.root, f.key, twoViews)) {
            const ql::RegKey plain = ql::PlainRoot(root);
            const std::string at = r.StoredPath(root, f.key);
            const OwnChoice* choice = f.kind == Fact::Value ? PrepareXpChoiceFor(root, f.key, f.name) : nullptr;
            if (!choice && f.kind == Fact::Value) {
                r.Put(plain, at, f.name, f.type, f.bytes);
            } else if (!choice || choice->data != OwnChoice::LeftOut || !choice->keyToo) {
                r.CreatePath(plain, at);
            }
        }
    }
    for (const OwnChoice& c : PrepareXpChoices()) {
        for (ql::RegKey root : ChoiceRoots(c, twoViews)) {
            const ql::RegKey plain = ql::PlainRoot(root);
            const std::string at = r.StoredPath(root, c.key);
            switch (c.data) {
                case OwnChoice::Text: r.PutString(plain, at, c.name, c.text); break;
                case OwnChoice::Number: r.PutDword(plain, at, c.name, c.number); break;
                case OwnChoice::AsFact:
                    if (const Fact* f = ValueFactAt(c.root, c.key, c.name)) r.Put(plain, at, f->name, f->type, f->bytes);
                    break;
                case OwnChoice::LeftOut: break;
            }
        }
    }
    for (const char* name : {"ERSvc", "wuauserv", "W32Time", "Schedule"}) {
        p.services.Install(name, ql::kServiceAutoStart, true);
    }
    p.services.Install("upnphost", ql::kServiceDemandStart, false);
    p.system.accounts.insert(ql::catalog::kSupportAccount);
}

}  // namespace

void PrepareXp(ql::MemoryPlatform& p) { LayXp(p, false); }

void PrepareXp64(ql::MemoryPlatform& p) { LayXp(p, true); }

void RemoveTree(ql::MemoryRegistry& r, ql::RegKey root, const std::string& path) {
    const bool wow64 = r.Wow64();
    r.SetWow64(false);
    for (const std::string& sub : r.SubkeyNames(root, path)) RemoveTree(r, root, path + "\\" + sub);
    const std::size_t cut = path.rfind('\\');
    ql::RegKey parent = 0;
    if (r.OpenKey(root, path.substr(0, cut).c_str(), ql::kKeyAllAccess, &parent) == ql::kErrorSuccess) {
        r.DeleteKey(parent, path.substr(cut + 1).c_str());
        r.CloseKey(parent);
    }
    r.SetWow64(wow64);
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(start, nl - start);
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line.substr(prefix.size()));
        start = nl + 1;
    }
    return lines;
}

}  // namespace qltest

namespace qltest {

namespace {

void RandomValue(ql::MemoryRegistry& r, std::mt19937& rng, ql::RegKey root, const std::string& key,
                 const std::string& name) {
    switch (rng() % 7) {
        case 0: break;  // absent
        case 1: r.PutDword(root, key, name, static_cast<std::uint32_t>(rng() % 3)); break;
        case 2: r.PutDword(root, key, name, static_cast<std::uint32_t>(rng())); break;
        case 3: r.PutString(root, key, name, std::string(1 + rng() % 12, static_cast<char>('a' + rng() % 26))); break;
        case 4: {
            std::vector<std::uint8_t> bytes(rng() % 9);
            for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
            r.Put(root, key, name, ql::kRegBinary, bytes);
            break;
        }
        case 5: r.Put(root, key, name, 11, {1, 2, 3, 4, 5, 6, 7, 8}); break;
        default: r.Put(root, key, name, ql::kRegSz, {}); break;
    }
}

// A key chain below base: the base and the first n names made.
void RandomChain(ql::MemoryRegistry& r, std::mt19937& rng, ql::RegKey root, const char* base,
                 const char* const* names) {
    if (rng() % 5 == 0) return;
    std::string path = base;
    r.CreatePath(root, path);
    for (const char* const* n = names; *n && rng() % 2; ++n) {
        path += std::string("\\") + *n;
        r.CreatePath(root, path);
        if (rng() % 4 == 0) r.PutDword(root, path, "Other", 7);
    }
}

}  // namespace

void PrepareRandom(ql::MemoryPlatform& p, unsigned seed) {
    std::mt19937 rng(seed);
    ql::MemoryRegistry& r = p.registry;
    r.PutString(ql::kLocalMachine, ql::catalog::kWindowsNtKey, ql::catalog::kSystemRootValue, "C:\\WINDOWS");
    // Each key of the value tweaks is there or not; its values vary within.
    std::map<std::string, bool> keyThere;
    auto place = [&](ql::RegKey root, const std::string& key, const std::string& name) {
        const std::string id = std::to_string(root) + key;
        if (!keyThere.count(id)) keyThere[id] = rng() % 4 != 0;
        if (!keyThere[id]) return;
        r.CreatePath(root, key);
        RandomValue(r, rng, root, key, name);
    };
    for (TweakId id : qlcli::CatalogIds()) {
        if (const ql::ValueWrite* w = ql::FindApplyWrite(id)) place(w->root, w->key, w->value);
    }
    place(ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue);
    if (rng() % 2) r.PutString(ql::kCurrentUser, ql::catalog::kRunKey, "Other", "x.exe");
    switch (rng() % 4) {
        case 0: break;
        case 1: r.CreatePath(ql::kLocalMachine, ql::catalog::kAlexaParent); break;
        case 2:
            r.PutString(ql::kLocalMachine, ql::catalog::kAlexaKey, "Script", "s.htm");
            if (rng() % 2) r.Put(ql::kLocalMachine, ql::catalog::kAlexaKey, "Bin", ql::kRegBinary, {9, 8});
            if (rng() % 2) r.Put(ql::kLocalMachine, ql::catalog::kAlexaKey, "", ql::kRegSz, {'d', 0});
            break;
        default:
            r.PutString(ql::kLocalMachine, ql::catalog::kAlexaKey, "Script", "s.htm");
            r.CreatePath(ql::kLocalMachine, std::string(ql::catalog::kAlexaKey) + "\\Sub");
            break;
    }
    RandomChain(r, rng, ql::kCurrentUser, ql::catalog::kPschedBase, ql::catalog::kPschedChain);
    if (rng() % 3 == 0) r.PutDword(ql::kCurrentUser, ql::catalog::kPschedKeyLocal, ql::catalog::kPschedValue, 20);
    RandomChain(r, rng, ql::kCurrentUser, ql::catalog::kOfficePolicyBaseUser, ql::catalog::kOfficeChain);
    RandomChain(r, rng, ql::kUsers, ql::catalog::kOfficePolicyBaseDefault, ql::catalog::kOfficeChain);
    for (const char* v : ql::catalog::kOfficeValues) {
        if (r.KeyExists(ql::kCurrentUser, ql::catalog::kOfficeKeyUser)) {
            RandomValue(r, rng, ql::kCurrentUser, ql::catalog::kOfficeKeyUser, v);
        }
    }
    for (const char* name : {"ERSvc", "wuauserv", "W32Time", "Schedule", "upnphost"}) {
        if (rng() % 5 == 0) continue;
        const std::uint32_t start = 2 + rng() % 3;
        p.services.Install(name, start, rng() % 2 == 0);
    }
    if (rng() % 2) p.system.accounts.insert(ql::catalog::kSupportAccount);
    p.system.suiteMask = rng() % 2 ? 0x0100 : 0x0300;
}

std::string CanonicalRegistry(const std::string& dump) {
    std::vector<std::string> blocks;
    std::vector<std::string> values;
    std::string head;
    auto flush = [&] {
        if (head.empty()) return;
        std::sort(values.begin(), values.end());
        std::string b = head + "\n";
        for (const auto& v : values) b += v + "\n";
        blocks.push_back(b);
        values.clear();
    };
    std::size_t start = 0;
    while (start < dump.size()) {
        std::size_t nl = dump.find('\n', start);
        if (nl == std::string::npos) nl = dump.size();
        const std::string line = dump.substr(start, nl - start);
        if (!line.empty() && line[0] == '[') {
            flush();
            head = line;
        } else if (!line.empty()) {
            values.push_back(line);
        }
        start = nl + 1;
    }
    flush();
    std::sort(blocks.begin(), blocks.end());
    std::string out;
    for (const auto& b : blocks) out += b;
    return out;
}

std::vector<TweakId> AcceptedIds() {
    std::vector<TweakId> ids;
    for (TweakId id : qlcli::CatalogIds()) {
        if (ql::IsAcceptedOnCommandLine(static_cast<std::uint32_t>(id))) ids.push_back(id);
    }
    return ids;
}

std::string CliFixture::Signed(const std::string& text) {
    std::string key, why;
    backupKey.Get(true, &key, &why);
    return qlcli::SignBackup(text, key);
}

}  // namespace qltest
