// Run by start_calls_trace_test.py under Wine's relay trace: the engine
// starts both of its programs (stand-ins in a folder whose name has a
// blank, the support account present) and the dialog's help, home page and
// mail are opened through the real backend, so that the trace shows the
// calls each of them makes. Prints the stand-ins' notes; exits 0 when both
// ran.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/tweak_engine.h"
#include "platform/platform.h"
#include "platform/win32/win32_platform.h"
#include "tests/system/planting.h"

namespace {

class ProbeSystem : public ql::Win32System {
public:
    std::string folder;
    bool SystemFolder(char* buffer, std::uint32_t size) override {
        if (folder.size() >= size) return false;
        std::memcpy(buffer, folder.c_str(), folder.size() + 1);
        return true;
    }
    bool LookupAccount(const char*, const char*, void*, std::uint32_t*, char*, std::uint32_t*) override {
        return true;
    }
    void Sleep(std::uint32_t) override {}
};

}  // namespace

int main() {
    using namespace qltest::planting;
    const std::string system = FreshFolder("ql start calls");
    const std::string net = system + "\\net.exe";
    const std::string runDll32 = system + "\\RunDll32.exe";
    for (const auto& to : {net, runDll32}) {
        ::DeleteFileA((to + ".note").c_str());
        if (!::CopyFileA(WinePath(QL_PLANTED_PROGRAM).c_str(), to.c_str(), FALSE)) return 3;
    }
    // Whatever the probe starts ends with it: the job goes when the probe's
    // last handle to it does, at its exit.
    HANDLE job = ::CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job || !::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !::AssignProcessToJobObject(job, ::GetCurrentProcess())) {
        return 4;
    }
    ProbeSystem probe;
    probe.folder = system;
    ql::Platform platform = ql::Win32Platform();
    platform.system = &probe;
    ql::CurrentPlatform() = platform;
    CTweakEngine engine;
    engine.ApplyTweak(16);
    engine.ApplyTweak(15);
    // What the dialog's help, home page and mail commands hand on: from
    // Vista on to the desktop's shell, which starts them in its own process.
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    ::GetVersionExA(&version);
    std::printf("windows %lu\n", version.dwMajorVersion);
    const std::string help = system + "\\Quietlynx.chm";
    for (const char* file : {help.c_str(), "http://www.quietlynx.example/", "mailto:nobody@quietlynx.example?Subject=Quietlynx3"}) {
        std::printf("open %s: %d\n", file, static_cast<int>(probe.ShellOpen(0, "open", file, nullptr, nullptr, ql::kSwShowNormal)));
    }
    int rc = 0;
    for (const auto& started : {net, runDll32}) {
        if (!WaitForFile(started + ".note", 20000)) {
            std::printf("%s did not run\n", started.c_str());
            rc = 1;
            continue;
        }
        std::printf("note %s\n%s\n", started.c_str(), ReadText(started + ".note").c_str());
        ::DeleteFileA((started + ".note").c_str());
    }
    std::fflush(stdout);
    return rc;
}
