#include "tests/cli/wine_snapshot.h"

#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "base/names.h"
#include "engine/catalog.h"
#include "tests/engine/catalog_places.h"

namespace qltest {

namespace {

class Key {
public:
    Key() = default;
    ~Key() {
        if (h) RegCloseKey(h);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY h = nullptr;
};

class Sc {
public:
    explicit Sc(SC_HANDLE handle) : h(handle) {}
    ~Sc() {
        if (h) CloseServiceHandle(h);
    }
    Sc(const Sc&) = delete;
    Sc& operator=(const Sc&) = delete;
    SC_HANDLE h;
};

// RegDeleteKeyExA where there are two views (it is there wherever WOW64 is),
// SHDeleteKeyA's tree removal otherwise.
void DeleteTree(HKEY root, const std::string& path, REGSAM view) {
    if (view == 0) {
        SHDeleteKeyA(root, path.c_str());
        return;
    }
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) return;
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        if (RegEnumKeyExA(h, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, size);
    }
    RegCloseKey(h);
    for (const std::string& sub : subkeys) DeleteTree(root, path + "\\" + sub, view);
    using DeleteEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
    static const auto deleteEx = reinterpret_cast<DeleteEx>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
    if (deleteEx) deleteEx(root, path.c_str(), view, 0);
}

void SnapInto(HKEY key, KeySnap* out, REGSAM view) {
    out->exists = true;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameSize = sizeof name;
        DWORD type = 0;
        std::vector<BYTE> data(65536);
        DWORD dataSize = static_cast<DWORD>(data.size());
        const LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type, data.data(), &dataSize);
        if (r != ERROR_SUCCESS) break;
        data.resize(dataSize);
        ValueSnap v{std::string(name, nameSize), type, data};
        out->values[ql::LowerAscii(v.name)] = v;
    }
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD nameSize = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        Key sub;
        KeySnap s;
        s.name = std::string(name, nameSize);
        if (RegOpenKeyExA(key, s.name.c_str(), 0, KEY_READ | view, &sub.h) == ERROR_SUCCESS) SnapInto(sub.h, &s, view);
        out->subkeys[ql::LowerAscii(s.name)] = s;
    }
}

DWORD State(SC_HANDLE service) {
    SERVICE_STATUS status = {};
    if (!QueryServiceStatus(service, &status)) return 0;
    return status.dwCurrentState;
}

bool WaitSettled(SC_HANDLE service, DWORD* state) {
    for (int i = 0; i < 500; ++i) {
        *state = State(service);
        if (*state != SERVICE_START_PENDING && *state != SERVICE_STOP_PENDING) return true;
        Sleep(20);
    }
    return false;
}

}  // namespace

KeySnap Snap(HKEY root, const std::string& path, REGSAM view) {
    KeySnap s;
    Key k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | view, &k.h) == ERROR_SUCCESS) SnapInto(k.h, &s, view);
    return s;
}

void RestoreSnap(HKEY root, const std::string& path, const KeySnap& snap, REGSAM view) {
    if (!snap.exists) {
        DeleteTree(root, path, view);
        return;
    }
    Key k;
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &k.h, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    const KeySnap now = Snap(root, path, view);
    for (const auto& [lower, v] : now.values) {
        if (!snap.values.count(lower)) RegDeleteValueA(k.h, v.name.c_str());
    }
    for (const auto& [lower, v] : snap.values) {
        auto it = now.values.find(lower);
        if (it == now.values.end() || !(it->second == v)) {
            RegSetValueExA(k.h, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
        }
    }
    for (const auto& [lower, s] : now.subkeys) {
        if (!snap.subkeys.count(lower)) DeleteTree(root, path + "\\" + s.name, view);
    }
    for (const auto& [lower, s] : snap.subkeys) RestoreSnap(root, path + "\\" + s.name, s, view);
}

std::string Diff(const KeySnap& a, const KeySnap& b, const std::string& where) {
    if (a.exists != b.exists) return where + (a.exists ? " was there, now is not\n" : " was not there, now is\n");
    std::string out;
    for (const auto& [lower, v] : a.values) {
        auto it = b.values.find(lower);
        if (it == b.values.end()) {
            out += where + " [" + v.name + "] gone\n";
        } else if (!(it->second == v)) {
            out += where + " [" + v.name + "] changed: type " + std::to_string(v.type) + " -> " +
                   std::to_string(it->second.type) + ", " + std::to_string(v.data.size()) + " -> " +
                   std::to_string(it->second.data.size()) + " bytes\n";
        }
    }
    for (const auto& [lower, v] : b.values) {
        if (!a.values.count(lower)) out += where + " [" + v.name + "] added\n";
    }
    for (const auto& [lower, s] : a.subkeys) {
        auto it = b.subkeys.find(lower);
        out += Diff(s, it == b.subkeys.end() ? KeySnap() : it->second, where + "\\" + s.name);
    }
    for (const auto& [lower, s] : b.subkeys) {
        if (!a.subkeys.count(lower)) out += where + "\\" + s.name + " added\n";
    }
    return out;
}

ServiceSnap SnapService(const std::string& name) {
    ServiceSnap s;
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    Sc service(manager.h ? OpenServiceA(manager.h, name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS)
                         : nullptr);
    if (!service.h) return s;
    DWORD state = 0;
    WaitSettled(service.h, &state);
    s.running = state == SERVICE_RUNNING;
    std::vector<DWORD> buffer(2048);
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
    if (QueryServiceConfigA(service.h, config, static_cast<DWORD>(buffer.size() * sizeof(DWORD)), &needed)) {
        s.startType = config->dwStartType;
    }
    return s;
}

bool SetService(const std::string& name, const ServiceSnap& want) {
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    Sc service(manager.h ? OpenServiceA(manager.h, name.c_str(), SERVICE_ALL_ACCESS) : nullptr);
    if (!service.h) return false;
    DWORD state = 0;
    WaitSettled(service.h, &state);
    // A disabled service cannot be started; the start type comes last then.
    const DWORD startFirst = want.running && want.startType == SERVICE_DISABLED ? SERVICE_DEMAND_START : want.startType;
    ChangeServiceConfigA(service.h, SERVICE_NO_CHANGE, startFirst, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
    if (want.running && state != SERVICE_RUNNING) {
        StartServiceA(service.h, 0, nullptr);
    } else if (!want.running && state == SERVICE_RUNNING) {
        SERVICE_STATUS status = {};
        ControlService(service.h, SERVICE_CONTROL_STOP, &status);
    }
    WaitSettled(service.h, &state);
    if (startFirst != want.startType) {
        ChangeServiceConfigA(service.h, SERVICE_NO_CHANGE, want.startType, SERVICE_NO_CHANGE, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    return (state == SERVICE_RUNNING) == want.running;
}

const char* const kServices[2] = {"wuauserv", "Schedule"};

namespace {

bool Below(const std::string& key, const std::string& prefix) {
    const std::string k = ql::LowerAscii(key), p = ql::LowerAscii(prefix);
    return k.compare(0, p.size(), p) == 0 && (k.size() == p.size() || k[p.size()] == '\\');
}

// The key trees the guard puts back whatever the catalog holds: the parents
// of places that the tests lay out or take away whole (Media Player, the
// time service, Messenger's class, Office), and the policy trees whose keys
// the chains make, the machine's too: the fresh XP has its
// Software\Policies\Microsoft, which a Wine prefix lacks, so the set-up lays
// it.
const Area kKeptAreas[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\MediaPlayer"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\PCHealth"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings"},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Terminal Server"},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W32Time"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced"},
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Outlook Express"},
    {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects"},
    {HKEY_CURRENT_USER, "Software\\Policies"},
    {HKEY_USERS, ".DEFAULT\\Software\\Policies"},
    {HKEY_CLASSES_ROOT, "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}"},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office"},
    {HKEY_LOCAL_MACHINE, "Software\\Policies"},
};

HKEY HkeyOf(ql::RegKey root) { return reinterpret_cast<HKEY>(ql::PlainRoot(root)); }

// What a step changes, as a tree the guard must put back: a written or
// deleted value's key, a deleted key, and for a chain the first key it makes
// (the rest lie below it). Empty for a step that only reads.
std::string ChangedTree(const ql::Step& s) {
    switch (s.kind) {
        case ql::StepKind::SetValue:
        case ql::StepKind::DeleteValue: return s.key ? s.key : "";
        case ql::StepKind::DeleteKey: return s.key && s.value ? std::string(s.key) + "\\" + s.value : "";
        case ql::StepKind::KeyChain: {
            const std::vector<std::string> names = ql::ChainNames(s);
            return names.empty() ? "" : std::string(s.key) + "\\" + names.front();
        }
        default: return "";
    }
}

}  // namespace

const std::vector<Area>& Areas() {
    // The kept trees, and every tree a catalog step changes that none of
    // them holds: a tweak added to the catalog is put back without a line
    // here.
    static const std::vector<Area> areas = [] {
        std::vector<Area> out(std::begin(kKeptAreas), std::end(kKeptAreas));
        for (const ql::Step* s = ql::StepsBegin(); s != ql::StepsEnd(); ++s) {
            const std::string tree = ChangedTree(*s);
            if (tree.empty()) continue;
            const HKEY root = HkeyOf(s->root);
            const bool held = std::any_of(out.begin(), out.end(),
                                          [&](const Area& a) { return a.root == root && Below(tree, a.path); });
            if (!held) out.push_back(Area{root, tree});
        }
        return out;
    }();
    return areas;
}

const Area* AreaOf(HKEY root, const std::string& key) {
    for (const Area& a : Areas()) {
        const std::string k = ql::LowerAscii(key), p = ql::LowerAscii(a.path);
        if (a.root == root && k.compare(0, p.size(), p) == 0 && (k.size() == p.size() || k[p.size()] == '\\')) {
            return &a;
        }
    }
    return nullptr;
}

const std::vector<REGSAM>& PrefixViews() {
    static const std::vector<REGSAM> views = [] {
        using IsWow64 = BOOL(WINAPI*)(HANDLE, PBOOL);
        const auto isWow64 = reinterpret_cast<IsWow64>(
            reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
        BOOL wow64 = FALSE;
        if (isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64) {
            return std::vector<REGSAM>{KEY_WOW64_64KEY, KEY_WOW64_32KEY};
        }
        return std::vector<REGSAM>{0};
    }();
    return views;
}

const char* ViewName(REGSAM view) {
    return view == KEY_WOW64_64KEY ? "64-bit view" : view == KEY_WOW64_32KEY ? "32-bit view" : "the one view";
}

PrefixSnap SnapPrefix() {
    PrefixSnap s;
    for (const Area& a : Areas()) {
        for (REGSAM view : PrefixViews()) s.keys.push_back(Snap(a.root, a.path, view));
    }
    for (const char* name : kServices) s.services.push_back(SnapService(name));
    return s;
}

void RestorePrefix(const PrefixSnap& snap) {
    const std::size_t n = PrefixViews().size();
    for (std::size_t i = 0; i < Areas().size(); ++i) {
        for (std::size_t v = 0; v < n; ++v) RestoreSnap(Areas()[i].root, Areas()[i].path, snap.keys[i * n + v], PrefixViews()[v]);
    }
    for (std::size_t i = 0; i < 2; ++i) SetService(kServices[i], snap.services[i]);
}

std::string Diff(const PrefixSnap& a, const PrefixSnap& b) {
    std::string out;
    const std::size_t n = PrefixViews().size();
    for (std::size_t i = 0; i < Areas().size(); ++i) {
        for (std::size_t v = 0; v < n; ++v) {
            const std::string where = n == 1 ? std::string(Areas()[i].path)
                                             : std::string(Areas()[i].path) + " (" + ViewName(PrefixViews()[v]) + ")";
            out += Diff(a.keys[i * n + v], b.keys[i * n + v], where);
        }
    }
    for (std::size_t i = 0; i < 2; ++i) {
        if (!(a.services[i] == b.services[i])) {
            out += std::string("service ") + kServices[i] + ": start type " + std::to_string(a.services[i].startType) +
                   (a.services[i].running ? " running" : " stopped") + " -> " +
                   std::to_string(b.services[i].startType) + (b.services[i].running ? " running" : " stopped") + "\n";
        }
    }
    return out;
}

namespace {

std::vector<REGSAM> Views(HKEY root, const std::string& key, REGSAM view) {
    return view == kWhereRead ? WhereRead(root, key) : std::vector<REGSAM>{view};
}

}  // namespace

std::vector<REGSAM> WhereRead(HKEY root, const std::string& key) {
    if (PrefixViews().size() == 1) return {0};
    const ql::RegKey place = reinterpret_cast<ql::RegKey>(root);
    // The views the catalog gives the places at or above the key; for a key
    // above places (a tree a fixture lays out whole), those of the places
    // below it.
    std::set<ql::PlaceView> views = CatalogViews(place, key);
    if (views.empty()) {
        for (const CatalogPlace& p : CatalogPlaces()) {
            if (ql::PlainRoot(p.root) == ql::PlainRoot(place) && Below(p.key, key)) views.insert(p.view);
        }
    }
    // A key no place names: below HKLM\SOFTWARE one of Windows' own, read in
    // the 64-bit view; elsewhere nothing is redirected.
    if (views.empty()) return {root == HKEY_LOCAL_MACHINE && Below(key, "SOFTWARE") ? KEY_WOW64_64KEY : REGSAM(0)};
    bool v64 = false, v32 = false, shared = false;
    for (ql::PlaceView v : views) {
        v64 = v64 || v == ql::PlaceView::Bits64 || v == ql::PlaceView::Both;
        v32 = v32 || v == ql::PlaceView::Bits32 || v == ql::PlaceView::Both;
        shared = shared || v == ql::PlaceView::Shared;
    }
    std::vector<REGSAM> out;
    if (v64) out.push_back(KEY_WOW64_64KEY);
    if (v32) out.push_back(KEY_WOW64_32KEY);
    if (out.empty() && shared) out.push_back(0);
    return out;
}

void PutValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::vector<BYTE>& data,
              REGSAM view) {
    for (REGSAM v : Views(root, key, view)) {
        Key k;
        if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | v, nullptr, &k.h, nullptr) !=
            ERROR_SUCCESS) {
            continue;
        }
        RegSetValueExA(k.h, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
    }
}

void PutDword(HKEY root, const std::string& key, const std::string& name, DWORD v, REGSAM view) {
    PutValue(root, key, name, REG_DWORD,
             {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)},
             view);
}

void PutText(HKEY root, const std::string& key, const std::string& name, const std::string& text, REGSAM view) {
    std::vector<BYTE> d(text.begin(), text.end());
    d.push_back(0);
    PutValue(root, key, name, REG_SZ, d, view);
}

void MakeKey(HKEY root, const std::string& key, REGSAM view) {
    for (REGSAM v : Views(root, key, view)) {
        Key k;
        RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | v, nullptr, &k.h, nullptr);
    }
}

void RemoveTree(HKEY root, const std::string& key, REGSAM view) {
    for (REGSAM v : Views(root, key, view)) DeleteTree(root, key, v);
}

void RemoveValue(HKEY root, const std::string& key, const std::string& name, REGSAM view) {
    for (REGSAM v : Views(root, key, view)) {
        Key k;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS | v, &k.h) == ERROR_SUCCESS) {
            RegDeleteValueA(k.h, name.c_str());
        }
    }
}

HKEY RootOf(const Fact& f) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(f.root)); }

void LayFact(const Fact& f) {
    const HKEY root = RootOf(f);
    switch (f.kind) {
        case Fact::Key: MakeKey(root, f.key); break;
        case Fact::Value: PutValue(root, f.key, f.name, f.type, std::vector<BYTE>(f.bytes.begin(), f.bytes.end())); break;
        case Fact::NoValue: RemoveValue(root, f.key, f.name); break;
        case Fact::NoKey: RemoveTree(root, f.key); break;
    }
}

void LayFacts(const std::vector<Fact>& facts) {
    for (const Fact& f : facts) LayFact(f);
}

std::string CheckFactInPrefix(const Fact& f) {
    std::string out;
    for (REGSAM view : WhereRead(RootOf(f), f.key)) {
        Key k;
        const bool open = RegOpenKeyExA(RootOf(f), f.key.c_str(), 0, KEY_READ | view, &k.h) == ERROR_SUCCESS;
        std::string found;
        if (f.kind == Fact::Key && !open) found = "key missing";
        if (f.kind == Fact::NoKey && open) found = "key present";
        if (f.kind == Fact::Value && !open) found = "key missing";
        if (open && (f.kind == Fact::Value || f.kind == Fact::NoValue)) {
            std::vector<BYTE> data(65536);
            DWORD size = static_cast<DWORD>(data.size()), type = 0;
            const LONG r = RegQueryValueExA(k.h, f.name.c_str(), nullptr, &type, data.data(), &size);
            data.resize(r == ERROR_SUCCESS ? size : 0);
            if (f.kind == Fact::NoValue && r == ERROR_SUCCESS) {
                found = "value present (type " + std::to_string(type) + ")";
            } else if (f.kind == Fact::Value && r != ERROR_SUCCESS) {
                found = "value missing (" + std::to_string(r) + ")";
            } else if (f.kind == Fact::Value &&
                       (type != f.type || !std::equal(data.begin(), data.end(), f.bytes.begin(), f.bytes.end()))) {
                found = "value of type " + std::to_string(type) + ", " + std::to_string(data.size()) + " bytes";
            }
        }
        if (!found.empty()) {
            out += Describe(f) + (PrefixViews().size() == 1 ? "" : std::string(" (") + ViewName(view) + ")") + ": " +
                   found + "\n";
        }
    }
    return out;
}

const char* LeftToThePrefix(const Fact& f) {
    const PrefixKeeps* kept = KeptByWinePrefix(f);
    if (!kept) return nullptr;
    if (kept->kind == PrefixKeeps::Own) return kept->why;
    // Of the programs the prefix lacks the companion's tables play the time
    // service's settings, Messenger's start entry and the extension, but not
    // Messenger's program, whose removal would start RunDll32.exe on the
    // prefix's missing msmsgs.inf, nor Office XP.
    if (f.root == ql::kClassesRoot && ql::SameName(f.key, xppath::kMessengerServer)) return kept->why;
    if (f.root == ql::kLocalMachine && ql::SameName(f.key, xppath::kOfficeInstall)) return kept->why;
    return nullptr;
}

std::vector<Fact> PrefixFreshXp() {
    std::vector<Fact> facts;
    for (const Fact& f : FreshXpRegistry()) {
        if (!LeftToThePrefix(f)) facts.push_back(f);
    }
    return facts;
}

std::vector<Fact> FreshXpAt(ql::RegKey root, const std::string& key) {
    std::vector<Fact> facts;
    for (const Fact& f : FreshXpRegistry()) {
        if (f.root == root && ql::LowerAscii(f.key) == ql::LowerAscii(key)) facts.push_back(f);
    }
    return facts;
}

}  // namespace qltest

namespace qltest {

std::string RecordsFolder() {
    wchar_t path[MAX_PATH + 1] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, path) != S_OK) return std::string();
    char narrow[MAX_PATH * 3] = {};
    WideCharToMultiByte(CP_UTF8, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
    return std::string(narrow) + "\\Quietlynx";
}

void RemoveRecords() {
    const std::string folder = RecordsFolder();
    if (folder.empty()) return;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((folder + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

}  // namespace qltest
