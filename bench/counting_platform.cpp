#include "bench/counting_platform.h"

#include "bench/qpc_timer.h"

namespace bench {

namespace {

// Runs the call, counting it and adding its time to the tally.
template <typename F>
auto Tallied(CallTally& t, F&& call) -> decltype(call()) {
    const LONGLONG start = QpcNow();
    auto result = call();
    t.ns += QpcNanoseconds(QpcNow() - start);
    ++t.calls;
    return result;
}

template <typename T, int N>
int SumCalls(const T (&tally)[N]) {
    int n = 0;
    for (const T& t : tally) n += t.calls;
    return n;
}

template <typename T, int N>
double SumNs(const T (&tally)[N]) {
    double ns = 0.0;
    for (const T& t : tally) ns += t.ns;
    return ns;
}

}  // namespace

long CountingRegistry::OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                               ql::RegKey* out) {
    return Tallied(tally[kOpen], [&] { return m_inner.OpenKey(parent, path, access, out); });
}
long CountingRegistry::CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                                 ql::RegKey* out) {
    return Tallied(tally[kCreate], [&] { return m_inner.CreateKey(parent, name, access, out); });
}
long CountingRegistry::SetValue(ql::RegKey key, const char* name, std::uint32_t type,
                                const void* data, std::uint32_t size) {
    return Tallied(tally[kSet], [&] { return m_inner.SetValue(key, name, type, data, size); });
}
long CountingRegistry::QueryValue(ql::RegKey key, const char* name, std::uint32_t* type,
                                  void* data, std::uint32_t* size) {
    return Tallied(tally[kQuery], [&] { return m_inner.QueryValue(key, name, type, data, size); });
}
long CountingRegistry::EnumValue(ql::RegKey key, std::uint32_t index, char* name,
                                 std::uint32_t* nameSize, std::uint32_t* type, void* data,
                                 std::uint32_t* dataSize) {
    return Tallied(tally[kEnum], [&] {
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    });
}
long CountingRegistry::DeleteKey(ql::RegKey parent, const char* subkey) {
    return Tallied(tally[kDeleteKey], [&] { return m_inner.DeleteKey(parent, subkey); });
}
long CountingRegistry::DeleteValue(ql::RegKey key, const char* name) {
    return Tallied(tally[kDeleteValue], [&] { return m_inner.DeleteValue(key, name); });
}
long CountingRegistry::CloseKey(ql::RegKey key) {
    return Tallied(tally[kClose], [&] { return m_inner.CloseKey(key); });
}
int CountingRegistry::TotalCalls() const { return SumCalls(tally); }
double CountingRegistry::TotalNs() const { return SumNs(tally); }

ql::ScHandle CountingServices::OpenManager(const char* machine, const char* database,
                                           std::uint32_t access) {
    return Tallied(tally[kOpenManager], [&] { return m_inner.OpenManager(machine, database, access); });
}
ql::ScHandle CountingServices::OpenNamedService(ql::ScHandle manager, const char* name,
                                                std::uint32_t access) {
    return Tallied(tally[kOpenService], [&] { return m_inner.OpenNamedService(manager, name, access); });
}
bool CountingServices::StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) {
    return Tallied(tally[kStart], [&] { return m_inner.StartNamed(service, argc, argv); });
}
bool CountingServices::ControlService(ql::ScHandle service, std::uint32_t control,
                                      ql::ServiceStatus* status) {
    return Tallied(tally[kControl], [&] { return m_inner.ControlService(service, control, status); });
}
bool CountingServices::QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer,
                                   std::uint32_t bufferSize, std::uint32_t* needed) {
    return Tallied(tally[kQuery], [&] { return m_inner.QueryConfig(service, buffer, bufferSize, needed); });
}
bool CountingServices::ChangeConfig(ql::ScHandle service, std::uint32_t serviceType,
                                    std::uint32_t startType, std::uint32_t errorControl,
                                    const char* binaryPath, const char* loadOrderGroup,
                                    std::uint32_t* tagId, const char* dependencies,
                                    const char* startName, const char* password,
                                    const char* displayName) {
    return Tallied(tally[kChange], [&] {
        return m_inner.ChangeConfig(service, serviceType, startType, errorControl, binaryPath,
                                    loadOrderGroup, tagId, dependencies, startName, password,
                                    displayName);
    });
}
bool CountingServices::CloseHandle(ql::ScHandle handle) {
    return Tallied(tally[kClose], [&] { return m_inner.CloseHandle(handle); });
}
int CountingServices::TotalCalls() const { return SumCalls(tally); }
double CountingServices::TotalNs() const { return SumNs(tally); }

}  // namespace bench
