#include "engine/run/desired_state.h"

#include <cstring>
#include <set>

#include "engine/run/engine_run.h"
#include "platform/forwarding.h"

namespace qlcli {

namespace {

constexpr std::uint32_t kOwnProcess = 0x10;
constexpr std::uint32_t kErrorNormal = 1;

// Services as on a computer that has every one the engine names: a real
// handle where this computer gives one, else a stand-in whose configuration
// reads as an installed service that starts on demand. Handles of the
// stand-in never reach the real manager.
class EveryServiceInstalled : public ql::IServiceControl {
public:
    explicit EveryServiceInstalled(ql::IServiceControl& real) : m_real(real) {}

    ql::ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override {
        const ql::ScHandle h = m_real.OpenManager(machine, database, access);
        return h ? h : Fake();
    }
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override {
        const ql::ScHandle h = IsFake(manager) ? 0 : m_real.OpenNamedService(manager, name, access);
        return h ? h : Fake();
    }
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override {
        return IsFake(service) ? false : m_real.StartNamed(service, argc, argv);
    }
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override {
        return IsFake(service) ? false : m_real.ControlService(service, control, status);
    }
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override {
        if (!IsFake(service)) return m_real.QueryConfig(service, buffer, bufferSize, needed);
        // The record and one empty text all strings point to.
        const std::uint32_t size = sizeof(ql::ServiceConfig) + 1;
        if (needed) *needed = size;
        if (!buffer || bufferSize < size) return false;
        char* empty = reinterpret_cast<char*>(buffer) + sizeof(ql::ServiceConfig);
        *empty = '\0';
        buffer->dwServiceType = kOwnProcess;
        buffer->dwStartType = ql::kServiceDemandStart;
        buffer->dwErrorControl = kErrorNormal;
        buffer->lpBinaryPathName = empty;
        buffer->lpLoadOrderGroup = empty;
        buffer->dwTagId = 0;
        buffer->lpDependencies = empty;
        buffer->lpServiceStartName = empty;
        buffer->lpDisplayName = empty;
        return true;
    }
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                      std::uint32_t* tagId, const char* dependencies, const char* startName, const char* password,
                      const char* displayName) override {
        // The dry run above answers every change itself; nothing gets here.
        if (IsFake(service)) return true;
        return m_real.ChangeConfig(service, serviceType, startType, errorControl, binaryPath, loadOrderGroup,
                                   tagId, dependencies, startName, password, displayName);
    }
    bool CloseHandle(ql::ScHandle handle) override {
        if (IsFake(handle)) return m_fakes.erase(handle) == 1;
        return m_real.CloseHandle(handle);
    }

private:
    // Odd numbers in a range no manager hands out for a handle.
    ql::ScHandle Fake() {
        const ql::ScHandle h = m_next;
        m_next += 2;
        m_fakes.insert(h);
        return h;
    }
    bool IsFake(ql::ScHandle h) const { return m_fakes.count(h) != 0; }

    ql::IServiceControl& m_real;
    std::set<ql::ScHandle> m_fakes;
    ql::ScHandle m_next = static_cast<ql::ScHandle>(-1) - 0xFFFF;
};

// The registry as on 64-bit Windows, where a place kept in both views has
// two copies: every such place is in the record in each of its views, on
// whatever computer the export is made. Where there is one view, a call in
// either view reaches the only key; a file names the 32-bit one under its
// Wow6432Node path, which on 32-bit Windows holds nothing to change.
class TwoViewRegistry : public ql::ForwardingRegistry {
public:
    using ql::ForwardingRegistry::ForwardingRegistry;
    bool TwoViews() override { return true; }
};

// The system as on a computer that has every account the engine looks up.
class EveryAccountPresent : public ql::ISystem {
public:
    explicit EveryAccountPresent(ql::ISystem& real) : m_real(real) {}
    bool StartProgram(const ql::StartRecord& record) override { return m_real.StartProgram(record); }
    void Sleep(std::uint32_t milliseconds) override { m_real.Sleep(milliseconds); }
    bool QueryVersion(ql::OsVersion* out) override { return m_real.QueryVersion(out); }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid, std::uint32_t* sidSize,
                       char* domain, std::uint32_t* domainSize) override {
        m_real.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
        return true;
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file, const char* parameters,
                            const char* directory, int show) override {
        return m_real.ShellOpen(owner, verb, file, parameters, directory, show);
    }
    void MessageBeep(std::uint32_t type) override { m_real.MessageBeep(type); }
    bool SystemFolder(char* buffer, std::uint32_t size) override { return m_real.SystemFolder(buffer, size); }

private:
    ql::ISystem& m_real;
};

}  // namespace

ql::ChangeRecord DesiredStateRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError) {
    EveryServiceInstalled services(*system.services);
    EveryAccountPresent accounts(*system.system);
    TwoViewRegistry registry(*system.registry);
    ql::Platform everything = system;
    everything.registry = &registry;
    everything.services = &services;
    everything.system = &accounts;
    return DryRunApply(ids, everything, probe, lastError, true);
}

bool IsDesired(const ql::RecordedChange& c) {
    return ql::IsRegistryChange(c.kind) || c.kind == ql::ChangeKind::SetStartType;
}

}  // namespace qlcli
