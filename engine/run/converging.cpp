#include "engine/run/converging.h"

#include <vector>

#include "formats/already_so.h"
#include "base/error_codes.h"

namespace qlcli {

namespace {

// A root in any view; the view travels with it, so a read of the place
// looks where the change would go.
bool IsRoot(ql::RegKey k) { return ql::IsRoot(k); }

bool WantsChange(std::uint32_t access) { return (access & (ql::kKeySetValue | ql::kKeyCreateSubKey)) != 0; }

std::string Join(const std::string& a, const char* b) {
    if (!b || !*b) return a;
    return a.empty() ? std::string(b) : a + "\\" + b;
}

}  // namespace

// --- registry ---

ConvergingRegistry::Place ConvergingRegistry::PlaceOf(ql::RegKey key) const {
    if (IsRoot(key)) return Place{key, std::string()};
    auto it = m_places.find(key);
    if (it != m_places.end()) return it->second;
    auto s = m_standIns.find(key);
    if (s != m_standIns.end()) return s->second.place;
    return Place{0, "?"};
}

ql::RecordedChange ConvergingRegistry::Change(ql::ChangeKind kind, const Place& p) const {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    return c;
}

long ConvergingRegistry::Probe(ql::RegKey parent, const char* path, std::uint32_t access) {
    ql::RegKey h = 0;
    // Any view flag the caller gives goes with the read as well.
    const long r = m_reads.OpenKey(parent, path, ql::kKeyRead | (access & ql::kViewBits), &h);
    if (r == ql::kErrorSuccess) m_reads.CloseKey(h);
    return r;
}

long ConvergingRegistry::OpenPutOff(const StandIn& s, ql::RegKey* out) {
    const long r = m_below.OpenKey(s.parent, s.path.c_str(), s.access, out);
    if (r == ql::kErrorSuccess) m_places[*out] = s.place;
    return r;
}

long ConvergingRegistry::ReadValue(ql::RegKey key, const char* name, std::uint32_t* type,
                                   std::vector<std::uint8_t>* data) {
    // The value may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::uint32_t size = 0;
        long r = m_reads.QueryValue(key, name, type, nullptr, &size);
        if (r != ql::kErrorSuccess) return r;
        data->assign(size ? size : 1, 0);
        std::uint32_t got = size;
        r = m_reads.QueryValue(key, name, type, data->data(), &got);
        if (r == ql::kErrorMoreData) continue;
        if (r != ql::kErrorSuccess) return r;
        data->resize(got);
        return r;
    }
    return ql::kErrorMoreData;
}

long ConvergingRegistry::OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) {
    if (m_standIns.count(parent)) return ql::kErrorFileNotFound;
    if (WantsChange(access) && IsRoot(parent) && Probe(parent, path, access) == ql::kErrorFileNotFound) {
        const ql::RegKey h = m_nextStandIn;
        m_nextStandIn += 4;
        m_standIns[h] = StandIn{Place{parent, Join(std::string(), path)}, parent, path ? path : "", access};
        *out = h;
        return ql::kErrorSuccess;
    }
    const long r = m_below.OpenKey(parent, path, access, out);
    if (r == ql::kErrorSuccess) {
        const Place base = PlaceOf(parent);
        m_places[*out] = Place{base.root, Join(base.path, path)};
    }
    return r;
}

long ConvergingRegistry::CreateKey(ql::RegKey parent, const char* name, std::uint32_t access, ql::RegKey* out) {
    auto s = m_standIns.find(parent);
    if (s != m_standIns.end()) {
        ql::RegKey real = 0;
        const long r = OpenPutOff(s->second, &real);
        if (r != ql::kErrorSuccess) return r;
        // The key came after all: create below it, then let the stand-in go.
        const long c = CreateKey(real, name, access, out);
        CloseKey(real);
        return c;
    }
    const Place base = PlaceOf(parent);
    const Place p{base.root, Join(base.path, name)};
    if (Probe(parent, name, access) == ql::kErrorSuccess) {
        // The key is there: creating it would only open it.
        const long r = m_below.OpenKey(parent, name, access, out);
        if (r == ql::kErrorSuccess) {
            m_places[*out] = p;
            ql::RecordedChange c = Change(ql::ChangeKind::CreateKey, p);
            c.priorPresent = true;
            if (IsAlreadySo(c)) Left(std::move(c));
        }
        return r;
    }
    const long r = m_below.CreateKey(parent, name, access, out);
    if (r == ql::kErrorSuccess) m_places[*out] = p;
    return r;
}

long ConvergingRegistry::SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                                  std::uint32_t size) {
    auto s = m_standIns.find(key);
    if (s != m_standIns.end()) {
        ql::RegKey real = 0;
        const long r = OpenPutOff(s->second, &real);
        if (r != ql::kErrorSuccess) return r;
        const long w = SetValue(real, name, type, data, size);
        CloseKey(real);
        return w;
    }
    ql::RecordedChange c = Change(ql::ChangeKind::SetValue, PlaceOf(key));
    c.value = name ? name : "";
    c.type = type;
    if (data && size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        c.data.assign(b, b + size);
    }
    std::uint32_t nowType = 0;
    std::vector<std::uint8_t> now;
    if (data && ReadValue(key, name, &nowType, &now) == ql::kErrorSuccess) {
        c.priorPresent = true;
        c.priorType = nowType;
        c.priorData = std::move(now);
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return ql::kErrorSuccess;
        }
    }
    return m_below.SetValue(key, name, type, data, size);
}

long ConvergingRegistry::QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                                    std::uint32_t* size) {
    if (m_standIns.count(key)) return ql::kErrorFileNotFound;
    return m_below.QueryValue(key, name, type, data, size);
}

long ConvergingRegistry::EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                                   std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    if (m_standIns.count(key)) return ql::kErrorFileNotFound;
    return m_below.EnumValue(key, index, name, nameSize, type, data, dataSize);
}

long ConvergingRegistry::DeleteKey(ql::RegKey parent, const char* subkey) {
    const Place base = PlaceOf(parent);
    ql::RecordedChange c = Change(ql::ChangeKind::DeleteKey, Place{base.root, Join(base.path, subkey)});
    c.result = m_standIns.count(parent) ? ql::kErrorFileNotFound : Probe(parent, subkey, 0);
    if (IsAlreadySo(c)) {
        Left(c);
        return c.result;
    }
    return m_below.DeleteKey(parent, subkey);
}

long ConvergingRegistry::DeleteValue(ql::RegKey key, const char* name) {
    ql::RecordedChange c = Change(ql::ChangeKind::DeleteValue, PlaceOf(key));
    c.value = name ? name : "";
    if (m_standIns.count(key)) {
        c.result = ql::kErrorFileNotFound;
    } else {
        std::uint32_t size = 0;
        c.result = m_reads.QueryValue(key, name, nullptr, nullptr, &size);
    }
    if (IsAlreadySo(c)) {
        Left(c);
        return c.result;
    }
    return m_below.DeleteValue(key, name);
}

long ConvergingRegistry::CloseKey(ql::RegKey key) {
    if (m_standIns.erase(key)) return ql::kErrorSuccess;
    m_places.erase(key);
    return m_below.CloseKey(key);
}

// --- services ---

std::string ConvergingServices::NameOf(ql::ScHandle h) const {
    auto it = m_names.find(h);
    return it != m_names.end() ? it->second : std::string();
}

ql::ScHandle ConvergingServices::OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) {
    const ql::ScHandle h = m_below.OpenNamedService(manager, name, access);
    if (h) m_names[h] = name ? name : "";
    return h;
}

bool ConvergingServices::StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartService;
    c.service = NameOf(service);
    const std::uint32_t state = c.service.empty() ? kStateUnknown : m_probe.ServiceState(c.service.c_str());
    if (state == kStateRunning || state == kStateStartPending) {
        c.priorPresent = true;
        c.result = ql::kErrorServiceAlreadyRunning;
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return false;
        }
    }
    return m_below.StartNamed(service, argc, argv);
}

bool ConvergingServices::ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StopService;
    c.service = NameOf(service);
    const std::uint32_t state = c.service.empty() ? kStateUnknown : m_probe.ServiceState(c.service.c_str());
    // A service that is stopping needs no second stop.
    if (control == ql::kServiceControlStop && (state == kStateStopped || state == kStateStopPending)) {
        c.result = ql::kErrorServiceNotActive;
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return false;
        }
    }
    return m_below.ControlService(service, control, status);
}

bool ConvergingServices::ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                                      std::uint32_t errorControl, const char* binaryPath,
                                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                                      const char* startName, const char* password, const char* displayName) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::SetStartType;
    c.service = NameOf(service);
    c.startType = startType;
    // Large enough for any configuration the manager holds; a larger one is
    // read with the size it asks for.
    std::vector<std::uint8_t> buffer(8192);
    std::uint32_t needed = 0;
    auto* config = reinterpret_cast<ql::ServiceConfig*>(buffer.data());
    bool ok = m_reads.QueryConfig(service, config, static_cast<std::uint32_t>(buffer.size()), &needed);
    if (!ok && needed > buffer.size()) {
        buffer.resize(needed);
        config = reinterpret_cast<ql::ServiceConfig*>(buffer.data());
        ok = m_reads.QueryConfig(service, config, needed, &needed);
    }
    const bool typeStays = serviceType == ql::kServiceNoChange || (ok && serviceType == config->dwServiceType);
    if (ok && typeStays) {
        c.priorPresent = true;
        c.priorStartType = config->dwStartType;
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return true;
        }
    }
    return m_below.ChangeConfig(service, serviceType, startType, errorControl, binaryPath, loadOrderGroup, tagId,
                                dependencies, startName, password, displayName);
}

bool ConvergingServices::CloseHandle(ql::ScHandle handle) {
    m_names.erase(handle);
    return m_below.CloseHandle(handle);
}

// --- system ---

bool ConvergingSystem::StartProgram(const ql::StartRecord& record) {
    m_programNeeded = !m_needed || m_needed() ? 1 : 0;
    if (m_programNeeded) return m_below.StartProgram(record);
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartProgram;
    c.file = record.lpFile ? record.lpFile : "";
    c.parameters = record.lpParameters ? record.lpParameters : "";
    c.hasDirectory = record.lpDirectory != nullptr;
    c.directory = record.lpDirectory ? record.lpDirectory : "";
    if (m_sink) m_sink(std::move(c));
    return true;
}

void ConvergingSystem::Sleep(std::uint32_t milliseconds) {
    // The wait belongs to the program step before it: a program started is
    // given its time, even when its effect shows at once.
    const int decided = m_programNeeded;
    m_programNeeded = -1;
    if (decided == 1 || (decided == -1 && (!m_needed || m_needed()))) {
        m_below.Sleep(milliseconds);
        return;
    }
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::Wait;
    c.milliseconds = milliseconds;
    if (m_sink) m_sink(std::move(c));
}

}  // namespace qlcli

namespace qlcli {

// The wide operations are no part of what the engine does; they pass on.
long ConvergingRegistry::KeyState(ql::RegKey root, const std::string& path) { return m_below.KeyState(root, path); }
long ConvergingRegistry::ReadExact(ql::RegKey root, const std::string& key, const std::string& name,
                                   ql::ExactValue* out) {
    return m_below.ReadExact(root, key, name, out);
}
long ConvergingRegistry::ReadAllExact(ql::RegKey root, const std::string& key, std::vector<ql::ExactValue>* out) {
    return m_below.ReadAllExact(root, key, out);
}
long ConvergingRegistry::WriteExact(ql::RegKey root, const std::string& key, const ql::ExactValue& value) {
    return m_below.WriteExact(root, key, value);
}
long ConvergingRegistry::DeleteValueExact(ql::RegKey root, const std::string& key, const std::string& name) {
    return m_below.DeleteValueExact(root, key, name);
}
long ConvergingRegistry::CreateKeyPath(ql::RegKey root, const std::string& path) {
    return m_below.CreateKeyPath(root, path);
}
long ConvergingRegistry::DeleteKeyPath(ql::RegKey root, const std::string& path) {
    return m_below.DeleteKeyPath(root, path);
}
std::vector<std::uint8_t> ConvergingRegistry::StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
    return m_below.StoredForm(type, narrowData);
}

}  // namespace qlcli
