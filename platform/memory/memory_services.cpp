#include "platform/memory/memory_services.h"

#include <cstring>

#include "base/names.h"
#include "base/place_state.h"
#include "platform/service_answers.h"

namespace ql {

bool MemoryServices::Fails(Op op, long* error) {
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->op != op) continue;
        if (it->remaining == 0) {
            *error = it->error;
            m_failures.erase(it);
            return true;
        }
        --it->remaining;
    }
    return false;
}

void MemoryServices::FailCall(Op op, int nth, long error) {
    m_failures.push_back(Failure{op, nth, error});
}

bool MemoryServices::Fail(long error) {
    m_lastError = error;
    return false;
}

ScHandle MemoryServices::NoHandle(long error) {
    m_lastError = error;
    return 0;
}

MemoryServices::Service& MemoryServices::Install(const std::string& name, std::uint32_t startType,
                                                 bool running) {
    const std::string key = LowerAscii(name);
    Service s;
    s.startType = startType;
    s.running = running;
    s.displayName = name + " service";
    m_services[key] = s;
    m_names[key] = name;
    return m_services[key];
}

void MemoryServices::Uninstall(const std::string& name) {
    m_services.erase(LowerAscii(name));
    m_names.erase(LowerAscii(name));
}

MemoryServices::Service* MemoryServices::Find(const std::string& name) {
    auto it = m_services.find(LowerAscii(name));
    return it == m_services.end() ? nullptr : &it->second;
}

long MemoryServices::ServiceOf(ScHandle h, std::uint32_t need, Service** service,
                               std::string* name) {
    auto it = m_handles.find(h);
    if (it != m_handles.end() && !it->second.manager) {
        *name = m_names.count(it->second.key) ? m_names[it->second.key] : it->second.key;
    }
    if (it == m_handles.end() || it->second.manager || !Find(it->second.key)) {
        return kErrorInvalidHandle;
    }
    if ((it->second.access & need) != need) return kErrorAccessDenied;
    *service = Find(it->second.key);
    return kErrorSuccess;
}

ScHandle MemoryServices::OpenManager(const char*, const char*, std::uint32_t access) {
    m_log.push_back("manager");
    long err;
    if (Fails(Op::OpenManager, &err)) return NoHandle(err);
    if (m_refuseManager) return NoHandle(kErrorAccessDenied);
    ScHandle h = m_next++;
    m_handles[h] = Handle{true, std::string(), access};
    return h;
}

ScHandle MemoryServices::OpenNamedService(ScHandle manager, const char* name,
                                          std::uint32_t access) {
    const std::string n = name ? name : "";
    m_log.push_back("open " + n);
    long err;
    if (Fails(Op::OpenService, &err)) return NoHandle(err);
    auto m = m_handles.find(manager);
    if (m == m_handles.end() || !m->second.manager) return NoHandle(kErrorInvalidHandle);
    Service* s = Find(n);
    if (!s) return NoHandle(kErrorServiceDoesNotExist);
    if (s->refuseOpen) return NoHandle(kErrorAccessDenied);
    ScHandle h = m_next++;
    m_handles[h] = Handle{false, LowerAscii(n), access};
    return h;
}

bool MemoryServices::StartNamed(ScHandle service, std::uint32_t, const char**) {
    std::string name;
    Service* s = nullptr;
    const long found = ServiceOf(service, kServiceStart, &s, &name);
    m_log.push_back("start " + name);
    long err;
    if (Fails(Op::Start, &err)) return Fail(err);
    if (found != kErrorSuccess) return Fail(found);
    const long answer = AnswerStart(s->startType, s->running ? kStateRunning : kStateStopped);
    if (answer != kErrorSuccess) return Fail(answer);
    s->running = true;
    return true;
}

bool MemoryServices::ControlService(ScHandle service, std::uint32_t control,
                                    ServiceStatus* status) {
    std::string name;
    Service* s = nullptr;
    const long found =
        ServiceOf(service, control == kServiceControlStop ? kServiceStop : 0, &s, &name);
    m_log.push_back("control " + name + " " + std::to_string(control));
    long err;
    if (Fails(Op::Control, &err)) return Fail(err);
    if (found != kErrorSuccess) return Fail(found);
    // The stand-in's services accept the stop control only.
    const long answer = AnswerControl(control, s->running ? kStateRunning : kStateStopped, status != nullptr);
    if (answer != kErrorSuccess) return Fail(answer);
    s->running = false;
    std::memset(status, 0, sizeof *status);
    status->dwServiceType = s->serviceType;
    status->dwCurrentState = kStateStopPending;
    return true;
}

bool MemoryServices::QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                                 std::uint32_t* needed) {
    std::string name;
    Service* s = nullptr;
    const long found = ServiceOf(service, kServiceQueryConfig, &s, &name);
    m_log.push_back("query " + name);
    long err;
    if (Fails(Op::Query, &err)) return Fail(err);
    if (found != kErrorSuccess) return Fail(found);
    // The record, then each string with its terminating zero (the dependency
    // list with its double zero), as the platform packs them.
    std::string deps = s->dependencies;
    deps.push_back('\0');
    const std::string* strings[] = {&s->binaryPath, &s->loadOrderGroup, &deps, &s->startName,
                                    &s->displayName};
    std::uint32_t total = sizeof(ServiceConfig);
    for (const std::string* str : strings) total += static_cast<std::uint32_t>(str->size()) + 1;
    if (needed) *needed = total;
    if (!buffer || bufferSize < total) return Fail(kErrorInsufficientBuffer);
    char* base = reinterpret_cast<char*>(buffer);
    char* p = base + sizeof(ServiceConfig);
    char* ptrs[5];
    for (int i = 0; i < 5; ++i) {
        ptrs[i] = p;
        std::memcpy(p, strings[i]->data(), strings[i]->size());
        p[strings[i]->size()] = 0;
        p += strings[i]->size() + 1;
    }
    buffer->dwServiceType = s->serviceType;
    buffer->dwStartType = s->startType;
    buffer->dwErrorControl = s->errorControl;
    buffer->lpBinaryPathName = ptrs[0];
    buffer->lpLoadOrderGroup = ptrs[1];
    buffer->dwTagId = s->tagId;
    buffer->lpDependencies = ptrs[2];
    buffer->lpServiceStartName = ptrs[3];
    buffer->lpDisplayName = ptrs[4];
    return true;
}

static std::string DependencyList(const char* p) {
    std::string out;
    while (p && *p) {
        const std::size_t n = std::strlen(p);
        out.append(p, n);
        out.push_back('\0');
        p += n + 1;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

bool MemoryServices::ChangeConfig(ScHandle service, std::uint32_t serviceType,
                                  std::uint32_t startType, std::uint32_t errorControl,
                                  const char* binaryPath, const char* loadOrderGroup,
                                  std::uint32_t* tagId, const char* dependencies,
                                  const char* startName, const char*, const char* displayName) {
    std::string name;
    Service* s = nullptr;
    const long found = ServiceOf(service, kServiceChangeConfig, &s, &name);
    m_log.push_back("change " + name + " " + std::to_string(startType));
    long err;
    if (Fails(Op::Change, &err)) return Fail(err);
    if (found != kErrorSuccess) return Fail(found);
    const long answer = AnswerConfigChange(serviceType != kServiceNoChange ? serviceType : s->serviceType,
                                           startType != kServiceNoChange ? startType : s->startType);
    if (answer != kErrorSuccess) return Fail(answer);
    if (serviceType != kServiceNoChange) s->serviceType = serviceType;
    if (startType != kServiceNoChange) s->startType = startType;
    if (errorControl != kServiceNoChange) s->errorControl = errorControl;
    if (binaryPath) s->binaryPath = binaryPath;
    if (loadOrderGroup) s->loadOrderGroup = loadOrderGroup;
    if (tagId) *tagId = s->tagId;
    if (dependencies) s->dependencies = DependencyList(dependencies);
    if (startName) s->startName = startName;
    if (displayName) s->displayName = displayName;
    return true;
}

bool MemoryServices::CloseHandle(ScHandle handle) {
    // A failed close still lets the handle go, as the platform does.
    long err;
    const bool failed = Fails(Op::Close, &err);
    const bool known = m_handles.erase(handle) != 0;
    if (failed) return Fail(err);
    if (!known) return Fail(kErrorInvalidHandle);
    return true;
}

std::string MemoryServices::Dump() const {
    std::string out;
    for (const auto& kv : m_services) {
        const Service& s = kv.second;
        out += kv.first + " type=" + std::to_string(s.serviceType) +
               " start=" + std::to_string(s.startType) + " err=" + std::to_string(s.errorControl) +
               " bin=" + s.binaryPath + " group=" + s.loadOrderGroup + " deps=" +
               std::to_string(s.dependencies.size()) + " as=" + s.startName +
               " name=" + s.displayName + (s.running ? " running" : " stopped") + "\n";
    }
    return out;
}

}  // namespace ql
