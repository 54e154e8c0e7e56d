#include "cli/plan.h"

#include <cstring>
#include <map>

#include "cli/plan_text.h"
#include "cli/state_reader.h"
#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "engine/system_programs.h"
#include "platform/platform.h"

namespace qlcli {

namespace {

constexpr std::uint32_t kMessengerRemovalWait = 10000;
constexpr std::uint32_t kSystemRootBufferSize = 128;
constexpr std::uint32_t kRegExpandSz = 2;

// The system as the plan's earlier steps will have left it: what they
// create, delete and stop, over the real state for everything else.
class Simulation {
public:
    explicit Simulation(IProbe& probe) : m_probe(probe) {}

    bool KeyExists(ql::RegKey root, const std::string& path) {
        const std::string k = Id(root, path);
        auto it = m_keys.find(k);
        if (it != m_keys.end()) return it->second;
        for (const auto& [other, exists] : m_keys) {
            // A deleted ancestor takes the key with it; a created descendant
            // means the key is there.
            if (!exists && IsBelow(k, other)) return false;
            if (exists && IsBelow(other, k)) return true;
        }
        return qlcli::KeyExists(root, path);
    }
    bool ValueExists(ql::RegKey root, const std::string& key, const std::string& name) {
        if (!KeyExists(root, key)) return false;
        auto it = m_values.find(ValueId(root, key, name));
        if (it != m_values.end()) return it->second;
        return ReadValue(root, key, name).present;
    }
    void CreateKey(ql::RegKey root, const std::string& path) { m_keys[Id(root, path)] = true; }
    void DeleteKey(ql::RegKey root, const std::string& path) {
        const std::string k = Id(root, path);
        for (auto it = m_keys.begin(); it != m_keys.end();) {
            it = IsBelow(it->first, k) ? m_keys.erase(it) : std::next(it);
        }
        for (auto it = m_values.begin(); it != m_values.end();) {
            it = it->first.compare(0, k.size() + 1, k + '\0') == 0 ? m_values.erase(it) : std::next(it);
        }
        m_keys[k] = false;
    }
    void SetValue(ql::RegKey root, const std::string& key, const std::string& name) {
        m_values[ValueId(root, key, name)] = true;
    }
    void DeleteValue(ql::RegKey root, const std::string& key, const std::string& name) {
        m_values[ValueId(root, key, name)] = false;
    }
    bool Running(const std::string& service) {
        if (m_stopped.count(LowerAscii(service))) return false;
        return m_probe.ServiceState(service.c_str()) == kStateRunning;
    }
    void Stop(const std::string& service) { m_stopped[LowerAscii(service)] = true; }
    IProbe& Probe() { return m_probe; }

private:
    static std::string Id(ql::RegKey root, const std::string& path) {
        return LowerAscii(KeyText(root, path));
    }
    static std::string ValueId(ql::RegKey root, const std::string& key, const std::string& name) {
        return Id(root, key) + '\0' + LowerAscii(name);
    }
    // Whether a lies strictly below b.
    static bool IsBelow(const std::string& a, const std::string& b) {
        return a.size() > b.size() && a.compare(0, b.size(), b) == 0 && a[b.size()] == '\\';
    }

    IProbe& m_probe;
    std::map<std::string, bool> m_keys;
    std::map<std::string, bool> m_values;
    std::map<std::string, bool> m_stopped;
};

std::string Join(const std::string& a, const std::string& b) { return a.empty() ? b : a + "\\" + b; }

Step Base(TweakId id, StepKind kind) {
    Step s;
    s.id = id;
    s.kind = kind;
    return s;
}

void AddSetValue(std::vector<Step>& out, Simulation& sim, TweakId id, ql::RegKey root,
                 const std::string& key, const std::string& name, std::uint32_t type,
                 const Bytes& data) {
    Step s = Base(id, StepKind::SetValue);
    s.root = root;
    s.key = key;
    s.name = name;
    s.type = type;
    s.data = data;
    s.now = ValueStateText(ReadValue(root, key, name));
    // SetRegistryValue opens an existing key; it never creates one.
    s.takesEffect = sim.KeyExists(root, key);
    if (s.takesEffect) {
        sim.SetValue(root, key, name);
    } else {
        s.why = "the key is missing: nothing is written";
    }
    out.push_back(std::move(s));
}

void AddDeleteValue(std::vector<Step>& out, Simulation& sim, TweakId id, ql::RegKey root,
                    const std::string& key, const std::string& name) {
    Step s = Base(id, StepKind::DeleteValue);
    s.root = root;
    s.key = key;
    s.name = name;
    s.now = ValueStateText(ReadValue(root, key, name));
    s.takesEffect = sim.ValueExists(root, key, name);
    if (s.takesEffect) {
        sim.DeleteValue(root, key, name);
    } else {
        s.why = "the value is missing: the deletion fails";
    }
    out.push_back(std::move(s));
}

void AddDeleteKey(std::vector<Step>& out, Simulation& sim, TweakId id, ql::RegKey root,
                  const std::string& parent, const std::string& subkey) {
    Step s = Base(id, StepKind::DeleteKey);
    s.root = root;
    s.key = parent;
    s.name = subkey;
    const std::string path = Join(parent, subkey);
    std::vector<NamedValue> values;
    const int subkeys = sim.Probe().SubkeyCount(root, path.c_str());
    if (KeyExists(root, path)) {
        ReadAllValues(root, path, &values);
        s.now = "present, " + std::to_string(values.size()) + " values";
        if (subkeys > 0) s.now += ", " + std::to_string(subkeys) + " subkeys";
    } else {
        s.now = "missing";
    }
    if (!sim.KeyExists(root, path)) {
        s.why = "the key is missing: the deletion fails";
    } else if (subkeys > 0) {
        s.why = "the key has subkeys: the deletion is refused";
    } else {
        s.takesEffect = true;
        sim.DeleteKey(root, path);
    }
    out.push_back(std::move(s));
}

// CreateKeyChain: the base is opened, then each name created or opened below
// the previous one.
void AddKeyChain(std::vector<Step>& out, Simulation& sim, TweakId id, ql::RegKey root,
                 const std::string& base, const char* const* names) {
    const bool baseExists = sim.KeyExists(root, base);
    std::string parent = base;
    for (const char* const* n = names; n && *n; ++n) {
        Step s = Base(id, StepKind::CreateKey);
        s.root = root;
        s.key = parent;
        s.name = *n;
        const std::string path = Join(parent, *n);
        s.now = KeyExists(root, path) ? "present" : "missing";
        if (!baseExists) {
            s.why = "the key " + KeyText(root, base) + " is missing: nothing is created";
        } else if (sim.KeyExists(root, path)) {
            s.why = "the key exists: it is only opened";
        } else {
            s.takesEffect = true;
            sim.CreateKey(root, path);
        }
        out.push_back(std::move(s));
        parent = path;
    }
}

void AddService(std::vector<Step>& out, Simulation& sim, TweakId id, const char* name) {
    CServiceManager services;
    const std::uint32_t startType = services.GetStartType(name);
    Step set = Base(id, StepKind::SetStartType);
    set.name = name;
    set.startType = ql::kServiceDisabled;
    set.now = StartTypeText(startType);
    set.takesEffect = startType != StartTypeUnknown;
    if (!set.takesEffect) set.why = "the service is not installed or its configuration cannot be read";
    out.push_back(std::move(set));

    Step stop = Base(id, StepKind::StopService);
    stop.name = name;
    const std::uint32_t state = sim.Probe().ServiceState(name);
    stop.now = state == kStateRunning ? "running" : state == kStateUnknown ? "unknown" : "not running";
    stop.takesEffect = sim.Running(name);
    if (stop.takesEffect) {
        sim.Stop(name);
    } else {
        stop.why = "the service does not run: the stop is refused";
    }
    out.push_back(std::move(stop));
}

// The Windows folder as the Messenger removal reads it: only a text that was
// read whole and ends within its 128 bytes counts.
bool WindowsFolder(std::string* folder) {
    const ValueState v = ReadValue(ql::kLocalMachine, ql::catalog::kWindowsNtKey,
                                   ql::catalog::kSystemRootValue);
    if (!v.present || (v.type != ql::kRegSz && v.type != kRegExpandSz)) return false;
    if (v.data.empty() || v.data.size() > kSystemRootBufferSize || v.data[0] == 0) return false;
    const auto* zero = static_cast<const std::uint8_t*>(std::memchr(v.data.data(), 0, v.data.size()));
    if (!zero && v.data.size() == kSystemRootBufferSize) return false;
    const std::size_t length = zero ? static_cast<std::size_t>(zero - v.data.data()) : v.data.size();
    folder->assign(v.data.begin(), v.data.begin() + static_cast<std::ptrdiff_t>(length));
    return true;
}

void AddMessengerRemoval(std::vector<Step>& out, TweakId id) {
    std::string folder;
    std::string program;
    if (WindowsFolder(&folder) && ql::SystemProgramPath(ql::kRunDll32Program, &program)) {
        Step s = Base(id, StepKind::StartProgram);
        s.name = program;
        s.parameters = "advpack.dll,LaunchINFSection " + folder + "\\INF\\msmsgs.inf,BLC.Remove";
        s.directory = folder;
        s.hasDirectory = true;
        const ValueState reg = ReadValue(ql::kClassesRoot, ql::catalog::kMessengerServerKey, "");
        s.now = reg.present ? "Messenger is installed" : "Messenger's registration is missing";
        s.takesEffect = true;
        out.push_back(std::move(s));
    } else {
        Step n = Base(id, StepKind::Note);
        n.text = folder.empty()
                     ? "the Windows folder (SystemRoot) cannot be read: RunDll32.exe is not started"
                     : "the system folder cannot be read: RunDll32.exe is not started";
        out.push_back(std::move(n));
    }
    Step w = Base(id, StepKind::Wait);
    w.milliseconds = kMessengerRemovalWait;
    w.takesEffect = true;
    out.push_back(std::move(w));
}

void AddAccountDeletion(std::vector<Step>& out, TweakId id) {
    CTweakEngine engine;
    const bool exists = engine.SupportAccountExists();
    const int edition = engine.GetWindowsEdition();
    std::string program;
    if (exists && edition == 2 && ql::SystemProgramPath(ql::kNetProgram, &program)) {
        Step s = Base(id, StepKind::StartProgram);
        s.name = program;
        s.parameters = std::string(" user ") + ql::catalog::kSupportAccount + " /delete";
        s.now = std::string("the account ") + ql::catalog::kSupportAccount + " exists";
        s.takesEffect = true;
        out.push_back(std::move(s));
        return;
    }
    std::string reasons;
    if (!exists) reasons = std::string("the account ") + ql::catalog::kSupportAccount + " is missing";
    if (edition != 2) {
        if (!reasons.empty()) reasons += ", ";
        reasons += "the Windows edition is " + std::to_string(edition) + ", not 2";
    }
    if (reasons.empty()) reasons = "the system folder cannot be read";
    Step n = Base(id, StepKind::Note);
    n.text = "the account deletion does not run: " + reasons;
    out.push_back(std::move(n));
}

void AddOfficePolicies(std::vector<Step>& out, Simulation& sim, TweakId id) {
    AddKeyChain(out, sim, id, ql::kCurrentUser, ql::catalog::kOfficePolicyBaseUser,
                ql::catalog::kOfficeChain);
    AddKeyChain(out, sim, id, ql::kUsers, ql::catalog::kOfficePolicyBaseDefault,
                ql::catalog::kOfficeChain);
    const struct {
        ql::RegKey root;
        const char* key;
    } places[] = {{ql::kCurrentUser, ql::catalog::kOfficeKeyUser},
                  {ql::kUsers, ql::catalog::kOfficeKeyDefault}};
    for (const auto& place : places) {
        for (const char* value : ql::catalog::kOfficeValues) {
            AddSetValue(out, sim, id, place.root, place.key, value, ql::kRegDword, DwordBytes(1));
        }
    }
}

void PlanOne(std::vector<Step>& out, Simulation& sim, TweakId id) {
    if (!ql::FindCatalogEntry(id)) return;
    if (const ql::ValueWrite* w = ql::FindApplyWrite(id)) {
        AddSetValue(out, sim, id, w->root, w->key, w->value, w->type, Bytes(w->data, w->data + w->size));
        return;
    }
    if (const ql::ServiceTweak* s = ql::FindServiceTweak(id)) {
        AddService(out, sim, id, s->name);
        return;
    }
    switch (id) {
        case 0:
            AddDeleteKey(out, sim, id, ql::kLocalMachine, ql::catalog::kAlexaParent,
                         ql::catalog::kAlexaSubkey);
            break;
        case 14:
            AddDeleteValue(out, sim, id, ql::kCurrentUser, ql::catalog::kRunKey, ql::catalog::kRunValue);
            break;
        case 15:
            AddMessengerRemoval(out, id);
            break;
        case 16:
            AddAccountDeletion(out, id);
            break;
        case 26:
            AddKeyChain(out, sim, id, ql::kCurrentUser, ql::catalog::kPschedBase,
                        ql::catalog::kPschedChain);
            AddSetValue(out, sim, id, ql::kCurrentUser, ql::catalog::kPschedKeyLocal,
                        ql::catalog::kPschedValue, ql::kRegDword, DwordBytes(0));
            break;
        case 27:
            AddOfficePolicies(out, sim, id);
            break;
        default:
            break;  // 13 "Keine Aktion"
    }
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

std::string StepPath(const Step& s) {
    if (s.kind == StepKind::CreateKey || s.kind == StepKind::DeleteKey) return Join(s.key, s.name);
    return s.key;
}

std::string ChangeText(const Step& s) {
    switch (s.kind) {
        case StepKind::SetValue:
            return "set " + KeyText(s.root, s.key) + " [" + s.name + "] " + ValueText(s.type, s.data);
        case StepKind::DeleteValue:
            return "delete value " + KeyText(s.root, s.key) + " [" + s.name + "]";
        case StepKind::DeleteKey:
            return "delete key " + KeyText(s.root, StepPath(s));
        case StepKind::CreateKey:
            return "create key " + KeyText(s.root, StepPath(s));
        case StepKind::SetStartType:
            return "set start type of service " + s.name + " to " + StartTypeText(s.startType);
        case StepKind::StopService:
            return "stop service " + s.name;
        case StepKind::StartService:
            return "start service " + s.name;
        case StepKind::StartProgram:
            return "start program " + Quoted(s.name) + " with " + Quoted(s.parameters) +
                   (s.hasDirectory ? " in " + Quoted(s.directory) : std::string()) + ", hidden";
        case StepKind::Wait:
            return "wait " + std::to_string(s.milliseconds) + " ms";
        case StepKind::Note:
            return s.text;
    }
    return std::string();
}

std::vector<Step> PlanApply(const std::vector<TweakId>& ids, IProbe& probe) {
    Simulation sim(probe);
    std::vector<Step> steps;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!SkipReason(ids[i]).empty()) continue;
        const std::size_t first = steps.size();
        PlanOne(steps, sim, ids[i]);
        for (std::size_t k = first; k < steps.size(); ++k) steps[k].order = i;
    }
    return steps;
}

}  // namespace qlcli
