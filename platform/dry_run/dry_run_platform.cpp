#include "platform/dry_run/dry_run_platform.h"

#include <cstring>

#include "base/names.h"
#include "platform/value_answers.h"

namespace ql {

namespace {

constexpr std::uint32_t kDeleteAccess = 0x00010000;  // DELETE
constexpr std::uint32_t kServiceWin32 = 0x30;          // own or shared process
constexpr std::uint32_t kMaxValueName = 16384;
// SERVICE_CHANGE_CONFIG, SERVICE_START, SERVICE_STOP
constexpr std::uint32_t kServiceChangeRights = 0x0002 | 0x0010 | 0x0020;

std::string JoinPath(const std::string& a, const char* b) {
    std::string joined = a;
    for (const std::string& part : SplitKeyPath(b ? b : "")) {
        joined += joined.empty() ? part : "\\" + part;
    }
    return joined;
}

std::string KeyId(RegKey root, const std::string& path) {
    std::string id = std::to_string(static_cast<unsigned long long>(root));
    for (const std::string& part : SplitKeyPath(path)) id += "\\" + LowerAscii(part);
    return id;
}

std::string ParentId(const std::string& id) { return id.substr(0, id.rfind('\\')); }

}  // namespace

// --- registry ---

DryRunRegistry::~DryRunRegistry() {
    for (auto& [h, handle] : m_handles) {
        if (handle.real) m_real.CloseKey(handle.real);
    }
}

bool DryRunRegistry::Resolve(RegKey key, Place* place, Handle** handle) {
    if (IsRoot(key)) {
        *place = Place{key, std::string()};
        if (handle) *handle = nullptr;
        return true;
    }
    auto it = m_handles.find(key);
    if (it == m_handles.end()) return false;
    *place = it->second.place;
    if (handle) *handle = &it->second;
    return true;
}

bool DryRunRegistry::Deleted(const Place& p) {
    if (p.path.empty()) return false;
    for (std::string id = KeyId(p.root, p.path); id.find('\\') != std::string::npos; id = ParentId(id)) {
        auto it = m_keys.find(id);
        if (it != m_keys.end()) return !it->second.present;
    }
    return false;
}

long DryRunRegistry::Exists(const Place& p) {
    if (p.path.empty()) return 1;
    const std::string id = KeyId(p.root, p.path);
    auto own = m_keys.find(id);
    if (own != m_keys.end()) return own->second.present ? 1 : 0;
    // A key the run deleted takes its subkeys with it; a key the run created
    // has no subkeys on the system.
    for (std::string up = ParentId(id); up.find('\\') != std::string::npos; up = ParentId(up)) {
        auto it = m_keys.find(up);
        if (it == m_keys.end()) continue;
        if (!it->second.present || it->second.fresh) return 0;
        break;
    }
    RegKey h = 0;
    const long r = m_real.OpenKey(p.root, p.path.c_str(), kKeyRead, &h);
    if (r == kErrorSuccess) {
        m_real.CloseKey(h);
        return 1;
    }
    // A key that cannot be read may still be there.
    if (r == kErrorAccessDenied) return 1;
    return r == kErrorFileNotFound ? 0 : -r;
}

long DryRunRegistry::OpenSystem(const Place& p, std::uint32_t access, RegKey* out) {
    const std::string id = KeyId(p.root, p.path);
    auto it = m_keys.find(id);
    const bool onSystemUnchanged = it == m_keys.end() || !it->second.fresh;
    const long e = Exists(p);
    if (e == 0) return kErrorFileNotFound;
    if (e < 0) return -e;
    *out = 0;
    if (!onSystemUnchanged) return kErrorSuccess;  // made by the run: nothing to open there
    if (p.path.empty()) {
        *out = 0;
        return kErrorSuccess;
    }
    return m_real.OpenKey(p.root, p.path.c_str(), access, out);
}

RegKey DryRunRegistry::NewHandle(const Place& p, std::uint32_t access, RegKey real) {
    const RegKey h = m_next;
    m_next += 4;
    m_handles[h] = Handle{p, access, real};
    return h;
}

RecordedChange DryRunRegistry::Change(ChangeKind kind, const Place& p) const {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    return c;
}

void DryRunRegistry::Record(RecordedChange c) { m_record.changes.push_back(std::move(c)); }

long DryRunRegistry::SystemValues(const Place& p, std::vector<Value>* out) {
    out->clear();
    RegKey h = 0;
    const long open = m_real.OpenKey(p.root, p.path.c_str(), kKeyRead, &h);
    if (open != kErrorSuccess) return open;
    RegKeyHolder holder(m_real);
    *holder.Out() = h;
    std::vector<char> name(kMaxValueName + 1);
    std::vector<std::uint8_t> data(256);
    for (std::uint32_t index = 0;; ++index) {
        std::uint32_t nameSize = kMaxValueName + 1, type = 0;
        std::uint32_t dataSize = static_cast<std::uint32_t>(data.size());
        long r = m_real.EnumValue(h, index, name.data(), &nameSize, &type, data.data(), &dataSize);
        if (r == kErrorMoreData && dataSize > data.size()) {
            data.resize(dataSize);
            nameSize = kMaxValueName + 1;
            dataSize = static_cast<std::uint32_t>(data.size());
            r = m_real.EnumValue(h, index, name.data(), &nameSize, &type, data.data(), &dataSize);
        }
        if (r == kErrorNoMoreItems) return kErrorSuccess;
        if (r != kErrorSuccess) return r;
        Value v;
        v.name.assign(name.data(), nameSize);
        v.present = true;
        v.type = type;
        v.data.assign(data.begin(), data.begin() + dataSize);
        out->push_back(std::move(v));
    }
}

DryRunRegistry::Value* DryRunRegistry::Mark(const Place& p, const std::string& name) {
    auto it = m_values.find(KeyId(p.root, p.path));
    if (it == m_values.end()) return nullptr;
    for (Value& v : it->second) {
        if (SameName(v.name, name)) return &v;
    }
    return nullptr;
}

long DryRunRegistry::Current(const Place& p, const std::string& name, Value* out) {
    const long e = Exists(p);
    if (e <= 0) return e == 0 ? kErrorFileNotFound : -e;
    if (const Value* m = Mark(p, name)) {
        if (!m->present) return kErrorFileNotFound;
        *out = *m;
        return kErrorSuccess;
    }
    auto key = m_keys.find(KeyId(p.root, p.path));
    if (key != m_keys.end() && key->second.fresh) return kErrorFileNotFound;
    RegKeyHolder holder(m_real);
    long r = holder.Open(p.root, p.path.c_str(), kKeyRead);
    if (r != kErrorSuccess) return r;
    std::uint32_t type = 0, size = 0;
    std::vector<std::uint8_t> data;
    // The value may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 4; ++attempt) {
        r = m_real.QueryValue(holder.Get(), name.c_str(), &type, nullptr, &size);
        if (r != kErrorSuccess) return r;
        data.assign(size ? size : 1, 0);
        std::uint32_t got = size;
        r = m_real.QueryValue(holder.Get(), name.c_str(), &type, data.data(), &got);
        if (r == kErrorMoreData) continue;
        if (r != kErrorSuccess) return r;
        data.resize(got);
        break;
    }
    if (r != kErrorSuccess) return r;
    out->name = name;
    out->present = true;
    out->type = type;
    out->data = std::move(data);
    return kErrorSuccess;
}

long DryRunRegistry::OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) {
    Place base;
    if (!Resolve(parent, &base, nullptr)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, path)};
    RegKey real = 0;
    const long r = OpenSystem(p, access, &real);
    const bool forChange = (access & (kKeySetValue | kKeyCreateSubKey)) != 0;
    if (r == kErrorSuccess) {
        *out = NewHandle(p, access, real);
    } else if (forChange) {
        RecordedChange c = Change(ChangeKind::OpenForChange, p);
        c.result = r;
        Record(std::move(c));
    }
    return r;
}

long DryRunRegistry::CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) {
    Place base;
    Handle* handle = nullptr;
    if (!Resolve(parent, &base, &handle)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, name)};
    RecordedChange c = Change(ChangeKind::CreateKey, p);
    const long e = Exists(p);
    if (e < 0) {
        c.result = -e;
        Record(std::move(c));
        return -e;
    }
    if (e == 1) {
        c.priorPresent = true;
        RegKey real = 0;
        c.result = OpenSystem(p, access, &real);
        if (c.result == kErrorSuccess) *out = NewHandle(p, access, real);
        Record(c);
        return c.result;
    }
    // The system asks for the right to create below the parent, on the
    // handle and on the deepest key that exists.
    if (handle && (handle->access & kKeyCreateSubKey) == 0) {
        c.result = kErrorAccessDenied;
        Record(c);
        return c.result;
    }
    std::vector<std::string> parts = SplitKeyPath(p.path);
    std::size_t have = SplitKeyPath(base.path).size();
    std::string existing = base.path;
    while (have < parts.size()) {
        const std::string next = existing.empty() ? parts[have] : existing + "\\" + parts[have];
        if (Exists(Place{p.root, next}) != 1) break;
        existing = next;
        ++have;
    }
    auto mark = m_keys.find(KeyId(p.root, existing));
    const bool existingOnSystem = mark == m_keys.end() || !mark->second.fresh;
    if (existingOnSystem && !existing.empty()) {
        RegKey h = 0;
        const long r = m_real.OpenKey(p.root, existing.c_str(), kKeyCreateSubKey, &h);
        if (r != kErrorSuccess) {
            c.result = r;
            Record(c);
            return r;
        }
        m_real.CloseKey(h);
    }
    for (std::size_t i = have; i < parts.size(); ++i) {
        existing = existing.empty() ? parts[i] : existing + "\\" + parts[i];
        const std::string id = KeyId(p.root, existing);
        auto known = m_keys.find(id);
        KeyMark& k = m_keys[id];
        if (known == m_keys.end()) k.wasOnSystem = false;
        k.present = true;
        k.fresh = true;
        m_values.erase(KeyId(p.root, existing));
    }
    c.effective = true;
    *out = NewHandle(p, access, 0);
    Record(std::move(c));
    return kErrorSuccess;
}

long DryRunRegistry::SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                              std::uint32_t size) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    RecordedChange c = Change(ChangeKind::SetValue, p);
    c.value = name ? name : "";
    c.type = type;
    if (data && size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        c.data.assign(b, b + size);
    }
    if (Deleted(p)) {
        c.result = kErrorKeyDeleted;
    } else if (h && (h->access & kKeySetValue) == 0) {
        c.result = kErrorAccessDenied;
    } else if (!data && size) {
        c.result = kErrorInvalidParameter;
    }
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    Value prior;
    if (Current(p, c.value, &prior) == kErrorSuccess) {
        c.priorPresent = true;
        c.priorType = prior.type;
        c.priorData = prior.data;
    }
    if (Value* m = Mark(p, c.value)) {
        m->present = true;
        m->type = type;
        m->data = c.data;
    } else {
        m_values[KeyId(p.root, p.path)].push_back(Value{c.value, true, type, c.data});
    }
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

long DryRunRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                                std::uint32_t* size) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    if (Deleted(p)) return kErrorKeyDeleted;
    if (h && (h->access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    const std::string n = name ? name : "";
    if (const Value* m = Mark(p, n)) {
        if (!m->present) return kErrorFileNotFound;
        return AnswerQueryValue(m->type, m->data, type, data, size);
    }
    if (h && h->real) return m_real.QueryValue(h->real, name, type, data, size);
    if (!h && p.path.empty()) return m_real.QueryValue(p.root, name, type, data, size);
    return kErrorFileNotFound;  // a key the run made holds only what the run wrote
}

long DryRunRegistry::EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                               std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    if (Deleted(p)) return kErrorKeyDeleted;
    if (h && (h->access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    auto marks = m_values.find(KeyId(p.root, p.path));
    const RegKey real = h ? h->real : p.root;
    if (marks == m_values.end() && real) {
        return m_real.EnumValue(real, index, name, nameSize, type, data, dataSize);
    }
    // The system's values with the run's writes over them: a value written
    // again keeps its place, a new one comes last, a deleted one drops out.
    std::vector<Value> values;
    if (real) {
        const long r = SystemValues(p, &values);
        if (r != kErrorSuccess) return r;
    }
    if (marks != m_values.end()) {
        for (const Value& m : marks->second) {
            bool found = false;
            for (Value& v : values) {
                if (SameName(v.name, m.name)) {
                    const std::string kept = v.name;  // a write keeps the name as it was
                    v = m;
                    v.name = kept;
                    found = true;
                }
            }
            if (!found) values.push_back(m);
        }
    }
    std::vector<const Value*> present;
    for (const Value& v : values) {
        if (v.present) present.push_back(&v);
    }
    if (index >= present.size()) return kErrorNoMoreItems;
    const Value& v = *present[index];
    return AnswerEnumValue(v.name, v.type, v.data, name, nameSize, type, data, dataSize);
}

long DryRunRegistry::DeleteKey(RegKey parent, const char* subkey) {
    Place base;
    if (!Resolve(parent, &base, nullptr)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, subkey)};
    RecordedChange c = Change(ChangeKind::DeleteKey, p);
    const long e = p.path == base.path ? 0 : Exists(p);
    if (e != 1) {
        c.result = e == 0 ? kErrorFileNotFound : -e;
        Record(c);
        return c.result;
    }
    c.priorPresent = true;
    const std::string id = KeyId(p.root, p.path);
    auto own = m_keys.find(id);
    const bool onSystem = own == m_keys.end() || !own->second.fresh;
    // Subkeys as the run left them: those on the system less the ones it
    // deleted, and the ones it made.
    int subkeys = 0;
    if (onSystem) {
        subkeys = m_probe.SubkeyCount(p.root, p.path.c_str());
        if (subkeys < 0) subkeys = 0;
    }
    for (const auto& [other, mark] : m_keys) {
        if (other.size() <= id.size() || other.compare(0, id.size(), id) != 0 || other[id.size()] != '\\' ||
            other.find('\\', id.size() + 1) != std::string::npos) {
            continue;
        }
        if (mark.wasOnSystem && (!mark.present || mark.fresh)) --subkeys;
        if (mark.present && mark.fresh) ++subkeys;
    }
    if (subkeys > 0) {
        c.result = kErrorAccessDenied;
        Record(c);
        return c.result;
    }
    if (onSystem) {
        RegKey h = 0;
        const long r = m_real.OpenKey(p.root, p.path.c_str(), kDeleteAccess, &h);
        if (r != kErrorSuccess) {
            c.result = r;
            Record(c);
            return r;
        }
        m_real.CloseKey(h);
    }
    KeyMark& mark = m_keys[id];
    if (own == m_keys.end()) mark.wasOnSystem = true;
    mark.present = false;
    mark.fresh = false;
    m_values.erase(id);
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

long DryRunRegistry::DeleteValue(RegKey key, const char* name) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    RecordedChange c = Change(ChangeKind::DeleteValue, p);
    c.value = name ? name : "";
    if (Deleted(p)) {
        c.result = kErrorKeyDeleted;
    } else if (h && (h->access & kKeySetValue) == 0) {
        c.result = kErrorAccessDenied;
    } else {
        Value prior;
        c.result = Current(p, c.value, &prior);
        if (c.result == kErrorSuccess) {
            c.priorPresent = true;
            c.priorType = prior.type;
            c.priorData = prior.data;
        }
    }
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    if (Value* m = Mark(p, c.value)) {
        m->present = false;
    } else {
        m_values[KeyId(p.root, p.path)].push_back(Value{c.value, false, 0, {}});
    }
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

long DryRunRegistry::CloseKey(RegKey key) {
    if (IsRoot(key)) return kErrorSuccess;
    auto it = m_handles.find(key);
    if (it == m_handles.end()) return kErrorInvalidHandle;
    if (it->second.real) m_real.CloseKey(it->second.real);
    m_handles.erase(it);
    return kErrorSuccess;
}

// --- services ---

bool DryRunServices::Fail(long code) {
    m_lastError = code;
    return false;
}

void DryRunServices::Record(RecordedChange c) {
    c.tag = m_tag;
    m_record.changes.push_back(std::move(c));
}

bool DryRunServices::NameOf(ScHandle h, std::string* name) const {
    auto it = m_names.find(h);
    if (it == m_names.end()) return false;
    *name = it->second;
    return true;
}

bool DryRunServices::Config(ScHandle h, const std::string& name, std::uint32_t* serviceType,
                            std::uint32_t* startType) {
    std::uint32_t needed = 0;
    std::vector<std::uint8_t> buffer(sizeof(ServiceConfig));
    auto* record = reinterpret_cast<ServiceConfig*>(buffer.data());
    bool ok = m_real.QueryConfig(h, record, static_cast<std::uint32_t>(buffer.size()), &needed);
    if (!ok && needed > buffer.size()) {
        buffer.resize(needed);
        record = reinterpret_cast<ServiceConfig*>(buffer.data());
        ok = m_real.QueryConfig(h, record, needed, &needed);
    }
    if (!ok) return false;
    *serviceType = record->dwServiceType;
    *startType = record->dwStartType;
    auto m = m_marks.find(LowerAscii(name));
    if (m != m_marks.end() && m->second.startTypeSet) *startType = m->second.startType;
    return true;
}

std::uint32_t DryRunServices::State(const std::string& name) {
    auto m = m_marks.find(LowerAscii(name));
    if (m != m_marks.end() && m->second.stateSet) return m->second.state;
    return m_probe.ServiceState(name.c_str());
}

ScHandle DryRunServices::OpenManager(const char* machine, const char* database, std::uint32_t access) {
    const ScHandle h = m_real.OpenManager(machine, database, access);
    if (!h) m_lastError = m_realLastError ? m_realLastError() : 0;
    return h;
}

ScHandle DryRunServices::OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) {
    const ScHandle h = m_real.OpenNamedService(manager, name, access);
    if (h) {
        m_names[h] = name ? name : "";
        return h;
    }
    m_lastError = m_realLastError ? m_realLastError() : 0;
    if ((access & kServiceChangeRights) != 0) {
        RecordedChange c;
        c.kind = ChangeKind::OpenForChange;
        c.service = name ? name : "";
        c.result = m_lastError;
        Record(std::move(c));
    }
    return 0;
}

bool DryRunServices::StartNamed(ScHandle service, std::uint32_t, const char**) {
    RecordedChange c;
    c.kind = ChangeKind::StartService;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    std::uint32_t serviceType = 0, startType = 0;
    const std::uint32_t state = State(c.service);
    c.priorPresent = state == kStateRunning || state == kStateStartPending;
    if (Config(service, c.service, &serviceType, &startType) && startType == kServiceDisabled) {
        c.result = kErrorServiceDisabled;
    } else if (state != kStateStopped) {
        c.result = state == kStateUnknown ? kErrorServiceCannotAcceptControl : kErrorServiceAlreadyRunning;
    }
    if (c.result == 0) {
        Mark& m = m_marks[LowerAscii(c.service)];
        m.stateSet = true;
        m.state = kStateRunning;
        c.effective = true;
    }
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool DryRunServices::ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
    RecordedChange c;
    c.kind = ChangeKind::StopService;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    if (control != kServiceControlStop) return Fail(kErrorNotSupported);  // nothing else is ever sent
    const std::uint32_t state = State(c.service);
    c.priorPresent = state == kStateRunning;
    if (state == kStateStopped) {
        c.result = kErrorServiceNotActive;
    } else if (state != kStateRunning) {
        c.result = kErrorServiceCannotAcceptControl;
    } else if (!status) {
        c.result = kErrorInvalidParameter;
    }
    if (c.result == 0) {
        Mark& m = m_marks[LowerAscii(c.service)];
        m.stateSet = true;
        m.state = kStateStopped;
        std::memset(status, 0, sizeof *status);
        status->dwCurrentState = kStateStopPending;
        c.effective = true;
    }
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool DryRunServices::QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                                 std::uint32_t* needed) {
    const bool ok = m_real.QueryConfig(service, buffer, bufferSize, needed);
    if (!ok) return Fail(m_realLastError ? m_realLastError() : 0);
    std::string name;
    if (buffer && NameOf(service, &name)) {
        auto m = m_marks.find(LowerAscii(name));
        if (m != m_marks.end() && m->second.startTypeSet) buffer->dwStartType = m->second.startType;
    }
    return true;
}

bool DryRunServices::ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                                  std::uint32_t, const char*, const char*, std::uint32_t*, const char*,
                                  const char*, const char*, const char*) {
    RecordedChange c;
    c.kind = ChangeKind::SetStartType;
    c.startType = startType;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    std::uint32_t nowType = 0, nowStart = 0;
    if (!Config(service, c.service, &nowType, &nowStart)) {
        c.result = m_realLastError ? m_realLastError() : kErrorAccessDenied;
        if (c.result == 0) c.result = kErrorAccessDenied;
    } else {
        c.priorPresent = true;
        c.priorStartType = nowStart;
        // The manager checks the configuration as it would be after the
        // change: boot and system start are for drivers only.
        const std::uint32_t newType = serviceType != kServiceNoChange ? serviceType : nowType;
        const std::uint32_t newStart = startType != kServiceNoChange ? startType : nowStart;
        if (newStart > kServiceDisabled || ((newType & kServiceWin32) != 0 && newStart < kServiceAutoStart)) {
            c.result = kErrorInvalidParameter;
        }
    }
    if (c.result == 0) {
        if (startType != kServiceNoChange) {
            Mark& m = m_marks[LowerAscii(c.service)];
            m.startTypeSet = true;
            m.startType = startType;
        }
        c.effective = true;
    }
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool DryRunServices::CloseHandle(ScHandle handle) {
    m_names.erase(handle);
    return m_real.CloseHandle(handle);
}

// --- system ---

// A dry run cannot know how a program it does not start would end; it
// assumes it starts.
void DryRunSystem::RecordProgram(const char* file, const std::string& parameters, const char* directory) {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = ChangeKind::StartProgram;
    c.file = file ? file : "";
    c.parameters = parameters;
    c.hasDirectory = directory != nullptr;
    c.directory = directory ? directory : "";
    c.effective = true;
    c.assumed = true;
    m_record.changes.push_back(std::move(c));
}

bool DryRunSystem::StartProgram(const StartRecord& record) {
    RecordProgram(record.lpFile, record.lpParameters ? record.lpParameters : "", record.lpDirectory);
    return true;
}

void DryRunSystem::Sleep(std::uint32_t milliseconds) {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = ChangeKind::Wait;
    c.milliseconds = milliseconds;
    c.effective = true;  // nothing is waited for: a dry run takes no time
    m_record.changes.push_back(std::move(c));
}

std::intptr_t DryRunSystem::ShellOpen(std::uintptr_t, const char* verb, const char* file,
                                      const char* parameters, const char* directory, int) {
    RecordProgram(file, std::string(verb ? verb : "open") + (parameters ? std::string(" ") + parameters : ""),
                  directory);
    return 42;  // above 32: started
}

DryRunPlatform::DryRunPlatform(const Platform& real, IStateProbe& probe, std::function<long()> realLastError)
    : m_registry(*real.registry, probe, m_record, m_tag),
      m_services(*real.services, probe, m_record, m_tag, std::move(realLastError)),
      m_system(*real.system, m_record, m_tag),
      m_platform{&m_registry, &m_services, &m_system, real.prompts} {}

}  // namespace ql
