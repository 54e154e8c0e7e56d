#include "bench/bare_refresh.h"

#include <windows.h>

namespace bench {

namespace {

// A data buffer of 128 bytes for text and binary values, 4 for numbers, as
// the status query reads them.
constexpr DWORD kText = 128;
constexpr DWORD kNumber = 4;

struct Read {
    HKEY root;
    const char* key;
    const char* value;
    DWORD size;
};

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kPsched[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LocalMachine\\Software\\"
    "Policies\\Microsoft\\Windows\\Psched";
const char kPschedLokal[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LokalMachine\\Software\\"
    "Policies\\Microsoft\\Windows\\Psched";
const char kOfficeInstall[] = "Software\\Microsoft\\Office\\10.0\\Common\\InstallRoot";
const char kOfficeUser[] = "Software\\Policies\\Microsoft\\Office\\10.0\\Common";
const char kOfficeDefault[] = ".Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common";

// Before the services.
const Read kReadsFirst[] = {
    {HKEY_CURRENT_USER, kPrefs, "SilentAcquisition", kText},
    {HKEY_CURRENT_USER, kPrefs, "SendUserGUID", kText},
    {HKEY_CURRENT_USER, kPrefs, "UpgradeCodecPrompt", kText},
    {HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", kNumber},
    {HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", kNumber},
    {HKEY_LOCAL_MACHINE,
     "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}",
     "Script", kText},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck",
     "NoScheduledUpdates", kNumber},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Terminal Server", "fAllowToGetHelp",
     kNumber},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main", "NoUpdateCheck", kNumber},
    {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters", "Type", kText},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced",
     "EnableBalloonTips", kNumber},
    {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
     "ClearPageFileAtShutdown", kNumber},
    {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Outlook Express", "Hide Messenger", kNumber},
    {HKEY_CURRENT_USER, kPschedLokal, "NonBestEffortLimit", kNumber},
    {HKEY_CURRENT_USER, kPsched, "NonBestEffortLimit", kNumber},
    // Whether the Office XP item is refreshed, then its own test, which asks
    // again.
    {HKEY_LOCAL_MACHINE, kOfficeInstall, "InstallCount", kText},
    {HKEY_LOCAL_MACHINE, kOfficeInstall, "InstallCount", kText},
    {HKEY_CURRENT_USER, kOfficeUser, "DWNeverUpload", kNumber},
    {HKEY_CURRENT_USER, kOfficeUser, "DWNoExternalURL", kNumber},
    {HKEY_CURRENT_USER, kOfficeUser, "DWNoFileCollection", kNumber},
    {HKEY_CURRENT_USER, kOfficeUser, "DWNoSecondLevelCollection", kNumber},
    {HKEY_USERS, kOfficeDefault, "DWNeverUpload", kNumber},
    {HKEY_USERS, kOfficeDefault, "DWNoExternalURL", kNumber},
    {HKEY_USERS, kOfficeDefault, "DWNoFileCollection", kNumber},
    {HKEY_USERS, kOfficeDefault, "DWNoSecondLevelCollection", kNumber},
};

const char* const kServices[] = {"ERSvc", "wuauserv", "W32Time", "Schedule"};

// After the services.
const Read kReadsLast[] = {
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings",
     "EnableNegotiate", kNumber},
    {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", "MSMSGS", kText},
    {HKEY_CLASSES_ROOT, "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}\\LocalServer32", "", kText},
};

void DoReads(const Read* reads, int n, BareCounts* c) {
    for (int i = 0; i < n; ++i) {
        const Read& r = reads[i];
        HKEY key = nullptr;
        if (c) ++c->regOpen;
        if (RegOpenKeyExA(r.root, r.key, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
        BYTE data[kText];
        DWORD size = r.size;
        if (c) ++c->regQuery;
        RegQueryValueExA(key, r.value, nullptr, nullptr, data, &size);
        if (c) ++c->regClose;
        RegCloseKey(key);
    }
}

void DoServices(BareCounts* c) {
    // DWORD elements keep the record aligned; 1024 bytes as the query uses.
    DWORD buffer[1024 / sizeof(DWORD)];
    for (const char* name : kServices) {
        if (c) ++c->scOpenManager;
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (!manager) continue;
        if (c) ++c->scOpenService;
        SC_HANDLE service = OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
        if (service) {
            DWORD needed = 0;
            if (c) ++c->scQuery;
            QueryServiceConfigA(service, reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer),
                                sizeof buffer, &needed);
            if (c) ++c->scClose;
            CloseServiceHandle(service);
        }
        if (c) ++c->scClose;
        CloseServiceHandle(manager);
    }
}

}  // namespace

void BareRefreshCalls(BareCounts* counts) {
    DoReads(kReadsFirst, sizeof kReadsFirst / sizeof kReadsFirst[0], counts);
    DoServices(counts);
    DoReads(kReadsLast, sizeof kReadsLast / sizeof kReadsLast[0], counts);
}

}  // namespace bench
