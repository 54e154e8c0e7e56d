// A Windows service of the tests' own: it reports running, and stops when it
// is sent the stop control. The tests install it under a unique name, so it
// serves whatever name the manager starts it under.
#include <windows.h>

namespace {

// A crashed test never sends the stop control; a service left running would
// keep the Wine prefix alive, so the service also ends on its own after this.
constexpr DWORD kLifetimeMs = 60000;

SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopEvent = nullptr;
// Written by the service thread and the control handler's thread alike.
volatile LONG g_state = SERVICE_START_PENDING;

void Report(DWORD state) {
    InterlockedExchange(&g_state, static_cast<LONG>(state));
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwWin32ExitCode = NO_ERROR;
    SetServiceStatus(g_statusHandle, &status);
}

void WINAPI OnControl(DWORD control) {
    if (control == SERVICE_CONTROL_STOP) {
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_stopEvent);
        return;
    }
    // Interrogate and anything else: say again where we are.
    Report(static_cast<DWORD>(InterlockedCompareExchange(&g_state, 0, 0)));
}

void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
    const char* name = argc > 0 && argv && argv[0] ? argv[0] : "";
    g_statusHandle = RegisterServiceCtrlHandlerA(name, OnControl);
    if (!g_statusHandle) return;
    g_stopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_stopEvent) {
        Report(SERVICE_RUNNING);
        WaitForSingleObject(g_stopEvent, kLifetimeMs);
    }
    Report(SERVICE_STOPPED);
}

}  // namespace

int main() {
    // An own-process service has one entry; the manager ignores its name.
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}
