// bench_state.exe prepare | check | script | ids
//   prepare: lays down the apply benchmark's before-state in the prefix,
//            installing the services Wine lacks (ERSvc, W32Time);
//   check:   verifies what applying must have changed; exit code 1 if not;
//   script:  prints the script-based tool's commands, one per line;
//   ids:     prints the tweak numbers the benchmark applies.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "bench/bench_state.h"
#include "platform/win32/win32_platform.h"

namespace {

// Wine's fresh prefix has wuauserv and Schedule but not these two; the bench
// installs stand-ins (never started) so that switching them is real work.
struct MissingService {
    const char* name;
    const char* display;
};
const MissingService kInstall[] = {
    {"ERSvc", "Error Reporting Service"},
    {"W32Time", "Windows Time"},
};

class Sc {
public:
    explicit Sc(SC_HANDLE h) : m_h(h) {}
    ~Sc() {
        if (m_h) CloseServiceHandle(m_h);
    }
    Sc(const Sc&) = delete;
    Sc& operator=(const Sc&) = delete;
    SC_HANDLE Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }

private:
    SC_HANDLE m_h;
};

std::string InstallAndStop() {
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager) return "cannot open the service manager";
    for (const MissingService& m : kInstall) {
        Sc existing(OpenServiceA(manager.Get(), m.name, SERVICE_QUERY_STATUS));
        if (existing) continue;
        Sc created(CreateServiceA(manager.Get(), m.name, m.display, SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_SHARE_PROCESS, SERVICE_DEMAND_START,
                                  SERVICE_ERROR_NORMAL,
                                  "C:\\windows\\system32\\svchost.exe -k netsvcs", nullptr, nullptr,
                                  nullptr, nullptr, nullptr));
        if (!created) return std::string("cannot install ") + m.name;
    }
    // A running service would make the first run's stop succeed and later
    // runs' fail; every run must do the same work.
    for (const char* name : bench::kBenchServices) {
        Sc service(OpenServiceA(manager.Get(), name, SERVICE_STOP | SERVICE_QUERY_STATUS));
        if (!service) return std::string("cannot open ") + name;
        SERVICE_STATUS status = {};
        if (!QueryServiceStatus(service.Get(), &status)) return std::string("cannot query ") + name;
        if (status.dwCurrentState == SERVICE_STOPPED) continue;
        ControlService(service.Get(), SERVICE_CONTROL_STOP, &status);
        for (int i = 0; i < 500 && status.dwCurrentState != SERVICE_STOPPED; ++i) {
            Sleep(10);
            QueryServiceStatus(service.Get(), &status);
        }
        if (status.dwCurrentState != SERVICE_STOPPED) return std::string(name) + " does not stop";
    }
    return "";
}

int Prepare() {
    ql::Win32Registry reg;
    ql::Win32ServiceControl sc;
    std::string error = InstallAndStop();
    if (error.empty()) error = bench::PrepareRegistry(reg);
    if (error.empty()) error = bench::PrepareServices(sc);
    if (!error.empty()) {
        std::printf("prepare failed: %s\n", error.c_str());
        return 1;
    }
    std::printf("prepared\n");
    return 0;
}

int Check() {
    ql::Win32Registry reg;
    ql::Win32ServiceControl sc;
    const std::vector<std::string> failures = bench::CheckApplied(reg, sc);
    for (const std::string& f : failures) std::printf("not applied: %s\n", f.c_str());
    std::printf("applied %d of %d\n", bench::AppliedFactCount() - static_cast<int>(failures.size()),
                bench::AppliedFactCount());
    return failures.empty() ? 0 : 1;
}

int Ids() {
    for (int i = 0; i < bench::kAppliedIdCount; ++i) std::printf("%s%d", i ? " " : "", bench::kAppliedIds[i]);
    std::printf("\n");
    return 0;
}

int Script() {
    for (const std::string& line : bench::ScriptCommands()) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "prepare") == 0) return Prepare();
    if (std::strcmp(mode, "check") == 0) return Check();
    if (std::strcmp(mode, "script") == 0) return Script();
    if (std::strcmp(mode, "ids") == 0) return Ids();
    std::fprintf(stderr, "usage: bench_state prepare|check|script|ids\n");
    return 2;
}
