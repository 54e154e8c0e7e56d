#include "bench/bench_state.h"

#include <cstring>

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

// One registry value a tweak overwrites: the bench's value before, the
// tweak's after. The script writes "scriptData" with "reg add /d".
struct ValueChange {
    RegKey root;
    const char* key;
    const char* name;
    std::uint32_t type;
    Bytes before;
    Bytes after;
    const char* scriptData;
};

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";

const std::vector<ValueChange>& ValueChanges() {
    static const std::vector<ValueChange> changes = {
        {kCurrentUser, kPrefs, "SilentAcquisition", kRegBinary, {1}, {0}, "00"},
        {kCurrentUser, kPrefs, "SendUserGUID", kRegBinary, {1}, {0}, "00"},
        {kCurrentUser, kPrefs, "UpgradeCodecPrompt", kRegBinary, {1}, {0}, "00"},
        {kLocalMachine, kErrorReporting, "DoReport", kRegDword, Dword(1), Dword(0), "0"},
        {kLocalMachine, kErrorReporting, "ShowUI", kRegDword, Dword(1), Dword(0), "0"},
        {kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck",
         "NoScheduledUpdates", kRegDword, Dword(0), Dword(1), "1"},
        {kCurrentUser, "Software\\Microsoft\\Internet Explorer\\Main", "NoUpdateCheck", kRegDword,
         Dword(0), Dword(1), "1"},
        {kCurrentUser, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
         "EnableNegotiate", kRegDword, Dword(1), Dword(0), "0"},
        {kLocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Terminal Server", "fAllowToGetHelp",
         kRegDword, Dword(1), Dword(0), "0"},
        {kLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", "Type", kRegSz,
         Text("NT5DS"), Text("NoSync"), "NoSync"},
        {kLocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
         "EnableBalloonTips", kRegDword, Dword(1), Dword(0), "0"},
        {kLocalMachine, "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
         "ClearPageFileAtShutdown", kRegDword, Dword(0), Dword(1), "1"},
        {kLocalMachine, "Software\\Microsoft\\Outlook Express", "Hide Messenger", kRegDword,
         Dword(0), Dword(2), "2"},
    };
    return changes;
}

const char kAlexaParent[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char kAlexaName[] = "{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kMessengerStart[] = "\"C:\\Program Files\\Messenger\\msmsgs.exe\" /background";

const char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
const char* const kPschedChainLocal[] = {"Group Policy Objects", "LocalMachine", "Software",
                                         "Policies", "Microsoft", "Windows", "Psched"};
const char* const kPschedChainLokal[] = {"Group Policy Objects", "LokalMachine", "Software",
                                         "Policies", "Microsoft", "Windows", "Psched"};
const char kPschedValue[] = "NonBestEffortLimit";

struct PolicyPlace {
    RegKey root;
    const char* base;
};
const PolicyPlace kOfficePlaces[] = {{kCurrentUser, "Software\\Policies\\Microsoft"},
                                     {kUsers, ".DEFAULT\\Software\\Policies\\Microsoft"}};
const char* const kOfficeChain[] = {"Office", "10.0", "Common"};
const char* const kOfficeValues[] = {"DWNeverUpload", "DWNoExternalURL", "DWNoFileCollection",
                                     "DWNoSecondLevelCollection"};
const char kOfficeInstall[] = "Software\\Microsoft\\Office\\10.0\\Common\\InstallRoot";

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
std::string JoinFirst(const char* base, const char* const* names, std::size_t count) {
    std::string path = base;
    for (std::size_t i = 0; i < count; ++i) path += std::string("\\") + names[i];
    return path;
}

template <std::size_t N>
std::string Join(const char* base, const char* const (&names)[N]) {
    return JoinFirst(base, names, N);
}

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
template <std::size_t N>
std::string DeleteChain(IRegistry& reg, RegKey root, const char* base,
                        const char* const (&names)[N]) {
    for (std::size_t i = N; i-- > 0;) {
        RegKeyHolder parent(reg);
        if (reg.OpenKey(root, JoinFirst(base, names, i).c_str(), kKeyAllAccess, parent.Out()) !=
            kErrorSuccess) {
            continue;
        }
        reg.DeleteKey(parent.Get(), names[i]);
    }
    const std::string top = JoinFirst(base, names, 1);
    if (KeyExists(reg, root, top)) return "cannot remove " + Where(root, top);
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
        if (PutValue(reg, v.root, v.key, v.name, v.type, v.before) != kErrorSuccess) {
            return "cannot write " + Where(v.root, v.key) + " " + v.name;
        }
    }
    const std::string alexa = std::string(kAlexaParent) + "\\" + kAlexaName;
    if (PutValue(reg, kLocalMachine, alexa, "Script", kRegSz, Text("alexa")) != kErrorSuccess) {
        return "cannot write " + Where(kLocalMachine, alexa);
    }
    if (PutValue(reg, kCurrentUser, kRun, "MSMSGS", kRegSz, Text(kMessengerStart)) !=
        kErrorSuccess) {
        return "cannot write the Messenger start entry";
    }
    if (CreatePath(reg, kCurrentUser, kCurrentVersion) != kErrorSuccess) {
        return "cannot create " + Where(kCurrentUser, kCurrentVersion);
    }
    for (const std::string& error :
         {DeleteChain(reg, kCurrentUser, kCurrentVersion, kPschedChainLocal),
          DeleteChain(reg, kCurrentUser, kCurrentVersion, kPschedChainLokal)}) {
        if (!error.empty()) return error;
    }
    for (const PolicyPlace& place : kOfficePlaces) {
        if (CreatePath(reg, place.root, place.base) != kErrorSuccess) {
            return "cannot create " + Where(place.root, place.base);
        }
        const std::string error = DeleteChain(reg, place.root, place.base, kOfficeChain);
        if (!error.empty()) return error;
    }
    if (PutValue(reg, kLocalMachine, kOfficeInstall, "InstallCount", kRegDword, Dword(1)) !=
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
    const std::string alexa = std::string(kAlexaParent) + "\\" + kAlexaName;
    if (KeyExists(reg, kLocalMachine, alexa)) failures.push_back(Where(kLocalMachine, alexa) + ": still there");
    {
        std::uint32_t type = 0;
        Bytes data;
        if (ReadValue(reg, kCurrentUser, kRun, "MSMSGS", &type, &data).empty()) {
            failures.push_back(Where(kCurrentUser, kRun) + " MSMSGS: still there");
        }
    }
    ExpectValue(reg, kCurrentUser, Join(kCurrentVersion, kPschedChainLocal), kPschedValue,
                kRegDword, Dword(0), &failures);
    for (const PolicyPlace& place : kOfficePlaces) {
        for (const char* value : kOfficeValues) {
            ExpectValue(reg, place.root, Join(place.base, kOfficeChain), value, kRegDword, Dword(1),
                        &failures);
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
           static_cast<int>(sizeof kOfficePlaces / sizeof kOfficePlaces[0] *
                            (sizeof kOfficeValues / sizeof kOfficeValues[0])) +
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
    lines.push_back(Tabbed({"reg", "delete",
                            Where(kLocalMachine, std::string(kAlexaParent) + "\\" + kAlexaName),
                            "/f"}));
    lines.push_back(Tabbed({"reg", "delete", Where(kCurrentUser, kRun), "/v", "MSMSGS", "/f"}));
    for (const char* name : kBenchServices) {
        lines.push_back(Tabbed({"sc", "config", name, "start=", "disabled"}));
        lines.push_back(Tabbed({"sc", "stop", name}));
    }
    lines.push_back(Tabbed({"reg", "add", Where(kCurrentUser, Join(kCurrentVersion, kPschedChainLocal)),
                            "/v", kPschedValue, "/t", "REG_DWORD", "/d", "0", "/f"}));
    for (const PolicyPlace& place : kOfficePlaces) {
        for (const char* value : kOfficeValues) {
            lines.push_back(Tabbed({"reg", "add", Where(place.root, Join(place.base, kOfficeChain)),
                                    "/v", value, "/t", "REG_DWORD", "/d", "1", "/f"}));
        }
    }
    return lines;
}

}  // namespace bench
