// sc_config.exe config NAME start= boot|system|auto|demand|disabled
// The script way's "sc config": Wine 8's sc.exe has no config command, so the
// bench brings this stand-in, which makes the same single call Windows' sc
// makes for it (ChangeServiceConfig with only the start type changed) in a
// process of its own, as a script pays for it.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

struct StartName {
    const char* text;
    DWORD type;
};
const StartName kStartNames[] = {{"boot", SERVICE_BOOT_START},
                                 {"system", SERVICE_SYSTEM_START},
                                 {"auto", SERVICE_AUTO_START},
                                 {"demand", SERVICE_DEMAND_START},
                                 {"disabled", SERVICE_DISABLED}};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || std::strcmp(argv[1], "config") != 0 || std::strcmp(argv[3], "start=") != 0) {
        std::fprintf(stderr, "usage: sc_config config NAME start= TYPE\n");
        return 2;
    }
    DWORD start = 0xFFFFFFFF;
    for (const StartName& s : kStartNames) {
        if (_stricmp(argv[4], s.text) == 0) start = s.type;
    }
    if (start == 0xFFFFFFFF) {
        std::fprintf(stderr, "unknown start type %s\n", argv[4]);
        return 2;
    }
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        std::printf("[SC] OpenSCManager FAILED %lu\n", GetLastError());
        return 1;
    }
    SC_HANDLE service = OpenServiceA(manager, argv[2], SERVICE_CHANGE_CONFIG);
    DWORD error = 0;
    if (!service) {
        error = GetLastError();
        std::printf("[SC] OpenService FAILED %lu\n", error);
    } else {
        if (ChangeServiceConfigA(service, SERVICE_NO_CHANGE, start, SERVICE_NO_CHANGE, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
            std::printf("[SC] ChangeServiceConfig SUCCESS\n");
        } else {
            error = GetLastError();
            std::printf("[SC] ChangeServiceConfig FAILED %lu\n", error);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return error == 0 ? 0 : 1;
}
