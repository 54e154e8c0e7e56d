#include "bench/bench_state.h"

#include <algorithm>
#include <cstring>

#include "base/names.h"
#include "engine/catalog.h"
#include "platform/owners.h"

using namespace ql;

namespace bench {

const int kAppliedIds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 19, 21, 22, 23, 24, 26, 27};
const int kAppliedIdCount = sizeof kAppliedIds / sizeof kAppliedIds[0];

const char* const kBenchServices[4] = {"ERSvc", "wuauserv", "W32Time", "Schedule"};

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}
Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s) + 1); }

// One registry value a tweak overwrites: where, and the tweak's data after,
// from the tweak's write in the catalog; the bench's value before. The
// script writes "scriptData" with "reg add /d".
struct ValueChange {
    TweakId id = 0;
    std::uint32_t beforeType = 0;  // the write's type, or no write for the tweak
    Bytes before;
    const char* scriptData = nullptr;
    // From the catalog:
    RegKey root = 0;
    const char* key = nullptr;
    const char* name = nullptr;
    std::uint32_t type = 0;
    Bytes after;
};

ValueChange Change(TweakId id, std::uint32_t type, Bytes before, const char* scriptData) {
    ValueChange c;
    c.id = id;
    c.beforeType = type;
    c.before = std::move(before);
    c.scriptData = scriptData;
    return c;
}

const std::vector<ValueChange>& ValueChanges() {
    static const std::vector<ValueChange> changes = [] {
        std::vector<ValueChange> v = {
            Change(1, kRegBinary, {1}, "00"),
            Change(2, kRegBinary, {1}, "00"),
            Change(3, kRegBinary, {1}, "00"),
            Change(4, kRegDword, Dword(1), "0"),
            Change(5, kRegDword, Dword(1), "0"),
            Change(6, kRegDword, Dword(0), "1"),
            Change(7, kRegDword, Dword(0), "1"),
            Change(8, kRegDword, Dword(1), "0"),
            Change(19, kRegDword, Dword(1), "0"),
            Change(21, kRegSz, Text("NT5DS"), "NoSync"),
            Change(22, kRegDword, Dword(1), "0"),
            Change(23, kRegDword, Dword(0), "1"),
            Change(24, kRegDword, Dword(0), "2"),
        };
        for (ValueChange& c : v) {
            const ValueWrite* w = FindApplyWrite(c.id);
            if (!w || w->type != c.beforeType) continue;  // PrepareRegistry reports it
            c.root = w->root;
            c.key = w->key;
            c.name = w->value;
            c.type = w->type;
            c.after.assign(w->data, w->data + w->size);
        }
        return v;
    }();
    return changes;
}

namespace cat = catalog;

const char kMessengerStart[] = "\"C:\\Program Files\\Messenger\\msmsgs.exe\" /background";

// The names of key below base, base being a path of whole names above it.
std::vector<std::string> NamesBelow(const char* base, const char* key) {
    const std::vector<std::string> all = SplitKeyPath(key);
    const std::size_t skip = SplitKeyPath(base).size();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(std::min(skip, all.size())), all.end());
}

// The names of a null-terminated list.
std::vector<std::string> Names(const char* const* list) {
    std::vector<std::string> names;
    for (; *list; ++list) names.push_back(*list);
    return names;
}

// A key chain the tweaks make: the key it starts from and the names made.
struct Chain {
    RegKey root;
    const char* base;
    std::vector<std::string> names;
};

// The packet scheduler's policy key under both machine names the query
// accepts, and Office XP's error report policies for the user and for new
// users.
const std::vector<Chain>& PschedChains() {
    static const std::vector<Chain> chains = {
        {kCurrentUser, cat::kPschedBase, Names(cat::kPschedChain)},
        {kCurrentUser, cat::kPschedBase, NamesBelow(cat::kPschedBase, cat::kPschedKeyLokal)},
    };
    return chains;
}
const std::vector<Chain>& OfficeChains() {
    static const std::vector<Chain> chains = {
        {kCurrentUser, cat::kOfficePolicyBaseUser, Names(cat::kOfficeChain)},
        {kUsers, cat::kOfficePolicyBaseDefault, Names(cat::kOfficeChain)},
    };
    return chains;
}
constexpr std::size_t kOfficeValueCount = sizeof cat::kOfficeValues / sizeof cat::kOfficeValues[0];

const char* RootName(RegKey root) {
    switch (root) {
        case kClassesRoot: return "HKCR";
        case kCurrentUser: return "HKCU";
        case kLocalMachine: return "HKLM";
        case kUsers: return "HKU";
        default: return "?";
    }
}

std::string Where(RegKey root, const std::string& key) { return std::string(RootName(root)) + "\\" + key; }

// base, then the first count names, separated by backslashes.
std::string JoinFirst(const char* base, const std::vector<std::string>& names, std::size_t count) {
    std::string path = base;
    for (std::size_t i = 0; i < count && i < names.size(); ++i) path += "\\" + names[i];
    return path;
}

// The key a chain ends in.
std::string Made(const Chain& c) { return JoinFirst(c.base, c.names, c.names.size()); }

// Creates every missing key along the path, one level at a time (the seam's
// CreateKey takes one name below an open key).
long CreatePath(IRegistry& reg, RegKey root, const std::string& path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        RegKeyHolder parent(reg);
        RegKey parentKey = root;
        if (start > 0) {
            const long r =
                reg.OpenKey(root, path.substr(0, start - 1).c_str(), kKeyAllAccess, parent.Out());
            if (r != kErrorSuccess) return r;
            parentKey = parent.Get();
        }
        RegKeyHolder created(reg);
        const std::string part = path.substr(start, end - start);
        const long r = reg.CreateKey(parentKey, part.c_str(), kKeyAllAccess, created.Out());
        if (r != kErrorSuccess) return r;
        start = end + 1;
    }
    return kErrorSuccess;
}

long PutValue(IRegistry& reg, RegKey root, const std::string& key, const char* name,
              std::uint32_t type, const Bytes& data) {
    long r = CreatePath(reg, root, key);
    if (r != kErrorSuccess) return r;
    RegKeyHolder h(reg);
    r = reg.OpenKey(root, key.c_str(), kKeyAllAccess, h.Out());
    if (r != kErrorSuccess) return r;
    return reg.SetValue(h.Get(), name, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

bool KeyExists(IRegistry& reg, RegKey root, const std::string& key) {
    RegKeyHolder h(reg);
    return reg.OpenKey(root, key.c_str(), kKeyRead, h.Out()) == kErrorSuccess;
}

// Deletes the keys of a chain below base, innermost first. The chains hold
// nothing else in the bench's prefix, so a key left behind is an error.
std::string DeleteChain(IRegistry& reg, const Chain& c) {
    for (std::size_t i = c.names.size(); i-- > 0;) {
        RegKeyHolder parent(reg);
        if (reg.OpenKey(c.root, JoinFirst(c.base, c.names, i).c_str(), kKeyAllAccess, parent.Out()) !=
            kErrorSuccess) {
            continue;
        }
        reg.DeleteKey(parent.Get(), c.names[i].c_str());
    }
    const std::string top = JoinFirst(c.base, c.names, 1);
    if (KeyExists(reg, c.root, top)) return "cannot remove " + Where(c.root, top);
    return "";
}

std::string ReadValue(IRegistry& reg, RegKey root, const std::string& key, const char* name,
                      std::uint32_t* type, Bytes* data) {
    RegKeyHolder h(reg);
    if (reg.OpenKey(root, key.c_str(), kKeyRead, h.Out()) != kErrorSuccess) return "no key";
    std::uint8_t buffer[256];
    std::uint32_t size = sizeof buffer;
    if (reg.QueryValue(h.Get(), name, type, buffer, &size) != kErrorSuccess) return "no value";
    data->assign(buffer, buffer + size);
    return "";
}

void ExpectValue(IRegistry& reg, RegKey root, const std::string& key, const char* name,
                 std::uint32_t type, const Bytes& expected, std::vector<std::string>* failures) {
    std::uint32_t gotType = 0;
    Bytes got;
    std::string error = ReadValue(reg, root, key, name, &gotType, &got);
    if (error.empty() && (gotType != type || got != expected)) error = "other data";
    if (!error.empty()) failures->push_back(Where(root, key) + " " + name + ": " + error);
}

struct ServiceHandle {
    IServiceControl& sc;
    ScHandleHolder manager;
    ScHandleHolder service;
    ServiceHandle(IServiceControl& s, const char* name)
        : sc(s),
          manager(s, s.OpenManager(nullptr, nullptr, kScManagerAllAccess)),
          service(s, manager ? s.OpenNamedService(manager.Get(), name, kServiceAllAccess) : 0) {}
};

std::string Tabbed(std::initializer_list<std::string> parts) {
    std::string line;
    for (const std::string& p : parts) {
        if (!line.empty()) line += '\t';
        line += p;
    }
    return line;
}

}  // namespace

std::string PrepareRegistry(IRegistry& reg) {
    for (const ValueChange& v : ValueChanges()) {
        if (!v.key) return "the catalog has no single value write of type " + std::to_string(v.beforeType) +
                           " for tweak " + std::to_string(v.id);
        if (PutValue(reg, v.root, v.key, v.name, v.type, v.before) != kErrorSuccess) {
            return "cannot write " + Where(v.root, v.key) + " " + v.name;
        }
    }
    if (PutValue(reg, kLocalMachine, cat::kAlexaKey, "Script", kRegSz, Text("alexa")) != kErrorSuccess) {
        return "cannot write " + Where(kLocalMachine, cat::kAlexaKey);
    }
    if (PutValue(reg, kCurrentUser, cat::kRunKey, cat::kRunValue, kRegSz, Text(kMessengerStart)) !=
        kErrorSuccess) {
        return "cannot write the Messenger start entry";
    }
    for (const Chain& chain : PschedChains()) {
        if (CreatePath(reg, chain.root, chain.base) != kErrorSuccess) {
            return "cannot create " + Where(chain.root, chain.base);
        }
        const std::string error = DeleteChain(reg, chain);
        if (!error.empty()) return error;
    }
    for (const Chain& chain : OfficeChains()) {
        if (CreatePath(reg, chain.root, chain.base) != kErrorSuccess) {
            return "cannot create " + Where(chain.root, chain.base);
        }
        const std::string error = DeleteChain(reg, chain);
        if (!error.empty()) return error;
    }
    if (PutValue(reg, kLocalMachine, cat::kOfficeInstallKey, cat::kOfficeInstallValue, kRegDword, Dword(1)) !=
        kErrorSuccess) {
        return "cannot write the Office XP install count";
    }
    return "";
}

std::string PrepareServices(IServiceControl& sc) {
    for (const char* name : kBenchServices) {
        ServiceHandle h(sc, name);
        if (!h.service) return std::string("cannot open service ") + name;
        if (!sc.ChangeConfig(h.service.Get(), kServiceNoChange, kServiceDemandStart,
                             kServiceNoChange, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr)) {
            return std::string("cannot set the start type of ") + name;
        }
    }
    return "";
}

std::vector<std::string> CheckApplied(IRegistry& reg, IServiceControl& sc) {
    std::vector<std::string> failures;
    for (const ValueChange& v : ValueChanges()) {
        ExpectValue(reg, v.root, v.key, v.name, v.type, v.after, &failures);
    }
    if (KeyExists(reg, kLocalMachine, cat::kAlexaKey)) {
        failures.push_back(Where(kLocalMachine, cat::kAlexaKey) + ": still there");
    }
    {
        std::uint32_t type = 0;
        Bytes data;
        if (ReadValue(reg, kCurrentUser, cat::kRunKey, cat::kRunValue, &type, &data).empty()) {
            failures.push_back(Where(kCurrentUser, cat::kRunKey) + " " + cat::kRunValue + ": still there");
        }
    }
    ExpectValue(reg, kCurrentUser, Made(PschedChains()[0]), cat::kPschedValue, kRegDword, Dword(0), &failures);
    for (const Chain& chain : OfficeChains()) {
        for (const char* value : cat::kOfficeValues) {
            ExpectValue(reg, chain.root, Made(chain), value, kRegDword, Dword(1), &failures);
        }
    }
    for (const char* name : kBenchServices) {
        ServiceHandle h(sc, name);
        // DWORD elements keep the record aligned.
        std::uint32_t buffer[2048];
        std::uint32_t needed = 0;
        auto* config = reinterpret_cast<ServiceConfig*>(buffer);
        if (!h.service || !sc.QueryConfig(h.service.Get(), config, sizeof buffer, &needed)) {
            failures.push_back(std::string("service ") + name + ": unreadable");
        } else if (config->dwStartType != kServiceDisabled) {
            failures.push_back(std::string("service ") + name + ": start type " +
                               std::to_string(config->dwStartType));
        }
    }
    return failures;
}

int AppliedFactCount() {
    return static_cast<int>(ValueChanges().size()) + 1 + 1 + 1 +
           static_cast<int>(OfficeChains().size() * kOfficeValueCount) +
           static_cast<int>(sizeof kBenchServices / sizeof kBenchServices[0]);
}

std::vector<std::string> ScriptCommands() {
    std::vector<std::string> lines;
    auto typeName = [](std::uint32_t type) -> std::string {
        return type == kRegSz ? "REG_SZ" : type == kRegBinary ? "REG_BINARY" : "REG_DWORD";
    };
    for (const ValueChange& v : ValueChanges()) {
        lines.push_back(Tabbed({"reg", "add", Where(v.root, v.key), "/v", v.name, "/t",
                                typeName(v.type), "/d", v.scriptData, "/f"}));
    }
    lines.push_back(Tabbed({"reg", "delete", Where(kLocalMachine, cat::kAlexaKey), "/f"}));
    lines.push_back(Tabbed({"reg", "delete", Where(kCurrentUser, cat::kRunKey), "/v", cat::kRunValue, "/f"}));
    for (const char* name : kBenchServices) {
        lines.push_back(Tabbed({"sc", "config", name, "start=", "disabled"}));
        lines.push_back(Tabbed({"sc", "stop", name}));
    }
    lines.push_back(Tabbed({"reg", "add", Where(kCurrentUser, Made(PschedChains()[0])), "/v", cat::kPschedValue,
                            "/t", "REG_DWORD", "/d", "0", "/f"}));
    for (const Chain& chain : OfficeChains()) {
        for (const char* value : cat::kOfficeValues) {
            lines.push_back(Tabbed({"reg", "add", Where(chain.root, Made(chain)), "/v", value, "/t", "REG_DWORD",
                                    "/d", "1", "/f"}));
        }
    }
    return lines;
}

}  // namespace bench
