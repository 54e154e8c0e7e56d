#include "engine/run/converging.h"

#include <vector>

#include "formats/already_so.h"
#include "base/error_codes.h"

namespace qlcli {

// --- registry ---

KeyPlace ConvergingRegistry::PlaceOf(ql::RegKey key) const {
    KeyPlace p;
    if (m_places.Find(key, &p)) return p;
    auto s = m_standIns.find(key);
    if (s != m_standIns.end()) return s->second.place;
    return KeyPlace{0, "?"};
}

long ConvergingRegistry::Probe(ql::RegKey parent, const char* path, std::uint32_t access) {
    ql::RegKey h = 0;
    // Any view flag the caller gives goes with the read as well.
    const long r = m_reads.OpenKey(parent, path, ql::kKeyRead | (access & ql::kViewBits), &h);
    if (r == ql::kErrorSuccess) m_reads.CloseKey(h);
    return r;
}

long ConvergingRegistry::OpenPutOff(const StandIn& s, ql::RegKey* out) {
    const long r = Inner().OpenKey(s.parent, s.path.c_str(), s.access, out);
    if (r == ql::kErrorSuccess) m_places.Opened(*out, s.place);
    return r;
}

long ConvergingRegistry::OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) {
    if (m_standIns.count(parent)) return ql::kErrorFileNotFound;
    // A root in any view; the view travels with it, so a read of the place
    // looks where the change would go.
    if (WantsChange(access) && ql::IsRoot(parent) && Probe(parent, path, access) == ql::kErrorFileNotFound) {
        const ql::RegKey h = m_nextStandIn;
        m_nextStandIn += 4;
        m_standIns[h] = StandIn{Below(KeyPlace{parent, std::string()}, path), parent, path ? path : "", access};
        *out = h;
        return ql::kErrorSuccess;
    }
    const long r = Inner().OpenKey(parent, path, access, out);
    if (r == ql::kErrorSuccess) m_places.Opened(*out, Below(PlaceOf(parent), path));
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
    const KeyPlace p = Below(PlaceOf(parent), name);
    if (Probe(parent, name, access) == ql::kErrorSuccess) {
        // The key is there: creating it would only open it.
        const long r = Inner().OpenKey(parent, name, access, out);
        if (r == ql::kErrorSuccess) {
            m_places.Opened(*out, p);
            ql::RecordedChange c = ChangeAt(ql::ChangeKind::CreateKey, p);
            c.priorPresent = true;
            if (IsAlreadySo(c)) Left(std::move(c));
        }
        return r;
    }
    const long r = Inner().CreateKey(parent, name, access, out);
    if (r == ql::kErrorSuccess) m_places.Opened(*out, p);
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
    ql::RecordedChange c = ValueWrite(PlaceOf(key), name, type, data, size);
    std::uint32_t nowType = 0;
    std::vector<std::uint8_t> now;
    if (data && ReadValueNow(m_reads, key, name, &nowType, &now) == ql::kErrorSuccess) {
        c.priorPresent = true;
        c.priorType = nowType;
        c.priorData = std::move(now);
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return ql::kErrorSuccess;
        }
    }
    return Inner().SetValue(key, name, type, data, size);
}

long ConvergingRegistry::QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                                    std::uint32_t* size) {
    if (m_standIns.count(key)) return ql::kErrorFileNotFound;
    return Inner().QueryValue(key, name, type, data, size);
}

long ConvergingRegistry::EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                                   std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    if (m_standIns.count(key)) return ql::kErrorFileNotFound;
    return Inner().EnumValue(key, index, name, nameSize, type, data, dataSize);
}

long ConvergingRegistry::DeleteKey(ql::RegKey parent, const char* subkey) {
    ql::RecordedChange c = ChangeAt(ql::ChangeKind::DeleteKey, Below(PlaceOf(parent), subkey));
    c.result = m_standIns.count(parent) ? ql::kErrorFileNotFound : Probe(parent, subkey, 0);
    if (IsAlreadySo(c)) {
        Left(c);
        return c.result;
    }
    return Inner().DeleteKey(parent, subkey);
}

long ConvergingRegistry::DeleteValue(ql::RegKey key, const char* name) {
    ql::RecordedChange c = ChangeAt(ql::ChangeKind::DeleteValue, PlaceOf(key), name);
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
    return Inner().DeleteValue(key, name);
}

long ConvergingRegistry::CloseKey(ql::RegKey key) {
    if (m_standIns.erase(key)) return ql::kErrorSuccess;
    m_places.Closed(key);
    return Inner().CloseKey(key);
}

// --- services ---

std::string ConvergingServices::NameOf(ql::ScHandle h) const {
    auto it = m_names.find(h);
    return it != m_names.end() ? it->second : std::string();
}

ql::ScHandle ConvergingServices::OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) {
    const ql::ScHandle h = Inner().OpenNamedService(manager, name, access);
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
    return Inner().StartNamed(service, argc, argv);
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
    return Inner().ControlService(service, control, status);
}

bool ConvergingServices::ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                                      std::uint32_t errorControl, const char* binaryPath,
                                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                                      const char* startName, const char* password, const char* displayName) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::SetStartType;
    c.service = NameOf(service);
    c.startType = startType;
    std::vector<std::uint8_t> buffer;
    const ql::ServiceConfig* config = ReadConfigNow(m_reads, service, &buffer);
    const bool typeStays = serviceType == ql::kServiceNoChange || (config && serviceType == config->dwServiceType);
    if (config && typeStays) {
        c.priorPresent = true;
        c.priorStartType = config->dwStartType;
        if (IsAlreadySo(c)) {
            Left(std::move(c));
            return true;
        }
    }
    return Inner().ChangeConfig(service, serviceType, startType, errorControl, binaryPath, loadOrderGroup, tagId,
                                dependencies, startName, password, displayName);
}

bool ConvergingServices::CloseHandle(ql::ScHandle handle) {
    m_names.erase(handle);
    return Inner().CloseHandle(handle);
}

// --- system ---

bool ConvergingSystem::StartProgram(const ql::StartRecord& record) {
    m_programNeeded = !m_needed || m_needed() ? 1 : 0;
    if (m_programNeeded) return Inner().StartProgram(record);
    if (m_sink) m_sink(ProgramStart(record));
    return true;
}

void ConvergingSystem::Sleep(std::uint32_t milliseconds) {
    // The wait belongs to the program step before it: a program started is
    // given its time, even when its effect shows at once.
    const int decided = m_programNeeded;
    m_programNeeded = -1;
    if (decided == 1 || (decided == -1 && (!m_needed || m_needed()))) {
        Inner().Sleep(milliseconds);
        return;
    }
    if (m_sink) m_sink(WaitFor(milliseconds));
}

}  // namespace qlcli
