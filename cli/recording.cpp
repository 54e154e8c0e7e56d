#include "cli/recording.h"

#include "cli/change_text.h"
#include "cli/reg_text.h"

namespace qlcli {

namespace {

constexpr long kServiceAlreadyRunning = 1056;
constexpr long kServiceDoesNotExist = 1060;
constexpr long kServiceNotActive = 1062;

bool IsRoot(ql::RegKey k) {
    return k == ql::kClassesRoot || k == ql::kCurrentUser || k == ql::kLocalMachine || k == ql::kUsers;
}

// SERVICE_CHANGE_CONFIG, SERVICE_START, SERVICE_STOP
constexpr std::uint32_t kServiceChangeRights = 0x0002 | 0x0010 | 0x0020;

bool WantsChange(std::uint32_t access) {
    return (access & (ql::kKeySetValue | ql::kKeyCreateSubKey)) != 0;
}

}  // namespace

bool IsRefusal(long code) {
    return code != 0 && code != ql::kErrorFileNotFound && code != kServiceAlreadyRunning &&
           code != kServiceDoesNotExist && code != kServiceNotActive;
}

void Report::Call(const std::string& change, long code, bool anyFailureIsRefusal) {
    std::string line = m_context.empty() ? change : m_context + ": " + change;
    line += " -> " + ResultText(code);
    if (IsRefusal(code) || (anyFailureIsRefusal && code != 0)) {
        ++m_refusals;
        line += ", refused";
    }
    m_console.Err(line + "\n");
}

void ChangeLog::Add(ql::RecordedChange c, bool anyFailureIsRefusal) {
    c.tag = m_tag;
    const bool onlyOpened = c.kind == ql::ChangeKind::CreateKey && c.result == 0 && !c.effective;
    if (c.kind == ql::ChangeKind::Wait) {
        m_report.Info(ChangeText(c));
    } else if (!onlyOpened) {
        m_report.Call(ChangeText(c), c.result, anyFailureIsRefusal);
    }
    m_record.changes.push_back(std::move(c));
}

void Report::Info(const std::string& text) {
    m_console.Err((m_context.empty() ? text : m_context + ": " + text) + "\n");
}

// --- registry ---

RecordingRegistry::Place RecordingRegistry::PlaceOf(ql::RegKey key) const {
    if (IsRoot(key)) return Place{key, std::string()};
    auto it = m_open.find(key);
    if (it != m_open.end()) return it->second;
    return Place{0, "?"};
}

RecordingRegistry::Place RecordingRegistry::Below(const Place& p, const char* sub) {
    Place r = p;
    if (sub && *sub) r.path = r.path.empty() ? sub : r.path + "\\" + sub;
    return r;
}

ql::RecordedChange RecordingRegistry::Change(ql::ChangeKind kind, const Place& p) const {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    return c;
}

long RecordingRegistry::OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                                ql::RegKey* out) {
    const Place place = Below(PlaceOf(parent), path);
    const long r = m_inner.OpenKey(parent, path, access, out);
    if (r == ql::kErrorSuccess) {
        m_open[*out] = place;
    } else if (WantsChange(access)) {
        // The change that was to follow cannot happen; say why.
        ql::RecordedChange c = Change(ql::ChangeKind::OpenForChange, place);
        c.result = r;
        m_log.Add(std::move(c));
    }
    return r;
}

long RecordingRegistry::CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                                  ql::RegKey* out) {
    const Place place = Below(PlaceOf(parent), name);
    bool existed = false;
    {
        ql::RegKey probe = 0;
        if (m_inner.OpenKey(parent, name, ql::kKeyRead, &probe) == ql::kErrorSuccess) {
            existed = true;
            m_inner.CloseKey(probe);
        }
    }
    const long r = m_inner.CreateKey(parent, name, access, out);
    if (r == ql::kErrorSuccess) m_open[*out] = place;
    ql::RecordedChange c = Change(ql::ChangeKind::CreateKey, place);
    c.result = r;
    c.priorPresent = existed;
    c.effective = r == ql::kErrorSuccess && !existed;
    m_log.Add(std::move(c));
    return r;
}

long RecordingRegistry::SetValue(ql::RegKey key, const char* name, std::uint32_t type,
                                 const void* data, std::uint32_t size) {
    const long r = m_inner.SetValue(key, name, type, data, size);
    ql::RecordedChange c = Change(ql::ChangeKind::SetValue, PlaceOf(key));
    c.value = name ? name : "";
    c.type = type;
    if (data && size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        c.data.assign(p, p + size);
    }
    c.result = r;
    c.effective = r == ql::kErrorSuccess;
    m_log.Add(std::move(c));
    return r;
}

long RecordingRegistry::QueryValue(ql::RegKey key, const char* name, std::uint32_t* type,
                                   void* data, std::uint32_t* size) {
    return m_inner.QueryValue(key, name, type, data, size);
}

long RecordingRegistry::EnumValue(ql::RegKey key, std::uint32_t index, char* name,
                                  std::uint32_t* nameSize, std::uint32_t* type, void* data,
                                  std::uint32_t* dataSize) {
    return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
}

long RecordingRegistry::DeleteKey(ql::RegKey parent, const char* subkey) {
    const long r = m_inner.DeleteKey(parent, subkey);
    ql::RecordedChange c = Change(ql::ChangeKind::DeleteKey, Below(PlaceOf(parent), subkey));
    c.result = r;
    c.effective = r == ql::kErrorSuccess;
    m_log.Add(std::move(c));
    return r;
}

long RecordingRegistry::DeleteValue(ql::RegKey key, const char* name) {
    const long r = m_inner.DeleteValue(key, name);
    ql::RecordedChange c = Change(ql::ChangeKind::DeleteValue, PlaceOf(key));
    c.value = name ? name : "";
    c.result = r;
    c.effective = r == ql::kErrorSuccess;
    m_log.Add(std::move(c));
    return r;
}

long RecordingRegistry::CloseKey(ql::RegKey key) {
    m_open.erase(key);
    return m_inner.CloseKey(key);
}

// --- services ---

long RecordingServices::Code(bool ok) const {
    if (ok) return 0;
    const long code = m_lastError ? m_lastError() : 0;
    // A failure whose reason the platform did not give still is one.
    return code != 0 ? code : -1;
}

std::string RecordingServices::NameOf(ql::ScHandle h) const {
    auto it = m_names.find(h);
    return it != m_names.end() ? it->second : std::string("(unknown service)");
}

ql::ScHandle RecordingServices::OpenManager(const char* machine, const char* database,
                                            std::uint32_t access) {
    const ql::ScHandle h = m_inner.OpenManager(machine, database, access);
    if (!h) m_log.GetReport().Call("open the service manager", Code(false));
    return h;
}

ql::ScHandle RecordingServices::OpenNamedService(ql::ScHandle manager, const char* name,
                                                 std::uint32_t access) {
    const ql::ScHandle h = m_inner.OpenNamedService(manager, name, access);
    if (h) {
        m_names[h] = name ? name : "";
    } else if ((access & kServiceChangeRights) != 0) {
        ql::RecordedChange c;
        c.kind = ql::ChangeKind::OpenForChange;
        c.service = name ? name : "";
        c.result = Code(false);
        m_log.Add(std::move(c));
    }
    return h;
}

bool RecordingServices::StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) {
    const bool ok = m_inner.StartNamed(service, argc, argv);
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartService;
    c.service = NameOf(service);
    c.result = Code(ok);
    c.effective = ok;
    m_log.Add(std::move(c));
    return ok;
}

bool RecordingServices::ControlService(ql::ScHandle service, std::uint32_t control,
                                       ql::ServiceStatus* status) {
    const bool ok = m_inner.ControlService(service, control, status);
    if (control != ql::kServiceControlStop) {
        m_log.GetReport().Call("send control " + std::to_string(control) + " to service " + NameOf(service),
                               Code(ok));
        return ok;
    }
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StopService;
    c.service = NameOf(service);
    c.result = Code(ok);
    c.effective = ok;
    m_log.Add(std::move(c));
    return ok;
}

bool RecordingServices::QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer,
                                    std::uint32_t bufferSize, std::uint32_t* needed) {
    const bool ok = m_inner.QueryConfig(service, buffer, bufferSize, needed);
    // Only a change reads the configuration here; without it there is none.
    if (!ok) m_log.GetReport().Call("read the configuration of service " + NameOf(service), Code(false));
    return ok;
}

bool RecordingServices::ChangeConfig(ql::ScHandle service, std::uint32_t serviceType,
                                     std::uint32_t startType, std::uint32_t errorControl,
                                     const char* binaryPath, const char* loadOrderGroup,
                                     std::uint32_t* tagId, const char* dependencies,
                                     const char* startName, const char* password,
                                     const char* displayName) {
    const bool ok = m_inner.ChangeConfig(service, serviceType, startType, errorControl, binaryPath,
                                         loadOrderGroup, tagId, dependencies, startName, password,
                                         displayName);
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::SetStartType;
    c.service = NameOf(service);
    c.startType = startType;
    c.result = Code(ok);
    c.effective = ok;
    m_log.Add(std::move(c));
    return ok;
}

bool RecordingServices::CloseHandle(ql::ScHandle handle) {
    m_names.erase(handle);
    return m_inner.CloseHandle(handle);
}

// --- system ---

bool RecordingSystem::StartProgram(const ql::StartRecord& record) {
    const bool ok = m_inner.StartProgram(record);
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartProgram;
    c.file = record.lpFile ? record.lpFile : "";
    c.parameters = record.lpParameters ? record.lpParameters : "";
    c.hasDirectory = record.lpDirectory != nullptr;
    c.directory = record.lpDirectory ? record.lpDirectory : "";
    if (!ok) {
        c.result = m_lastError ? m_lastError() : 0;
        if (c.result == 0) c.result = -1;
    }
    c.effective = ok;
    // A program that does not start is refused whatever the code says.
    m_log.Add(std::move(c), true);
    return ok;
}

void RecordingSystem::Sleep(std::uint32_t milliseconds) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::Wait;
    c.milliseconds = milliseconds;
    c.effective = true;
    m_log.Add(std::move(c));
    m_inner.Sleep(milliseconds);
}

}  // namespace qlcli
