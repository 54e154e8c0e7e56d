#include "platform/win32/win32_platform.h"

#include <windows.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>

#include "platform/win32/registry_view.h"
#include "platform/win32/admin_only.h"
#include "platform/win32/program_start.h"
#include "platform/win32/shell_open.h"
#include "platform/win32/system_libraries.h"

namespace ql {

static_assert(sizeof(ServiceConfig) == sizeof(QUERY_SERVICE_CONFIGA), "record layout");
static_assert(offsetof(ServiceConfig, lpDisplayName) == offsetof(QUERY_SERVICE_CONFIGA, lpDisplayName),
              "record layout");
static_assert(sizeof(ServiceStatus) == sizeof(SERVICE_STATUS), "record layout");

static HKEY H(RegKey k) { return SystemKey(k); }

// The redirector does not remember the view a handle was opened in: a call
// below the handle without the flag goes to the 32-bit view again. So a
// handle opened in a view keeps it here, and every call below it asks for it.
// Only under WOW64 is anything kept; elsewhere the calls stay as they were.
std::uint32_t Win32Registry::ViewFor(RegKey key) const {
    if (IsRoot(key)) return ViewAccess(key);
    for (const HandleView& v : m_views) {
        if (v.handle == key) return v.view;
    }
    return 0;
}

Win32Registry::HandleView* Win32Registry::FreePlace() {
    for (HandleView& v : m_views) {
        if (v.handle == 0) return &v;
    }
    return nullptr;
}

// Where a handle's view would have to be kept, the table's room is found
// before the call: a handle in the wrong view is never handed out, and a
// key made for a handle that could not be kept would stay made behind a
// call that failed.
long Win32Registry::OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) {
    const std::uint32_t view = ViewFor(parent);
    HandleView* place = view != 0 ? FreePlace() : nullptr;
    if (view != 0 && !place) return ERROR_NOT_ENOUGH_MEMORY;
    HKEY h = nullptr;
    const LONG r = RegOpenKeyExA(H(parent), path, 0, access | view, &h);
    if (r != ERROR_SUCCESS) return r;
    if (place) *place = HandleView{reinterpret_cast<RegKey>(h), view};
    *out = reinterpret_cast<RegKey>(h);
    return ERROR_SUCCESS;
}

long Win32Registry::CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) {
    const std::uint32_t view = ViewFor(parent);
    HandleView* place = view != 0 ? FreePlace() : nullptr;
    if (view != 0 && !place) return ERROR_NOT_ENOUGH_MEMORY;
    HKEY h = nullptr;
    DWORD disposition = 0;
    const LONG r = RegCreateKeyExA(H(parent), name, 0, nullptr, REG_OPTION_NON_VOLATILE, access | view, nullptr, &h,
                                   &disposition);
    if (r != ERROR_SUCCESS) return r;
    if (place) *place = HandleView{reinterpret_cast<RegKey>(h), view};
    *out = reinterpret_cast<RegKey>(h);
    return ERROR_SUCCESS;
}

long Win32Registry::SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                             std::uint32_t size) {
    return RegSetValueExA(H(key), name, 0, type, static_cast<const BYTE*>(data), size);
}

long Win32Registry::QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                               std::uint32_t* size) {
    DWORD t = 0;
    DWORD s = size ? *size : 0;
    LONG r = RegQueryValueExA(H(key), name, nullptr, type ? &t : nullptr,
                              static_cast<BYTE*>(data), size ? &s : nullptr);
    if (type) *type = t;
    if (size) *size = s;
    return r;
}

long Win32Registry::EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                              std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    DWORD ns = nameSize ? *nameSize : 0;
    DWORD t = 0;
    DWORD ds = dataSize ? *dataSize : 0;
    LONG r = RegEnumValueA(H(key), index, name, nameSize ? &ns : nullptr, nullptr,
                           type ? &t : nullptr, static_cast<BYTE*>(data), dataSize ? &ds : nullptr);
    if (nameSize) *nameSize = ns;
    if (type) *type = t;
    if (dataSize) *dataSize = ds;
    return r;
}

long Win32Registry::DeleteKey(RegKey parent, const char* subkey) {
    return DeleteKeyInViewA(parent, subkey, ViewFor(parent));
}

long Win32Registry::DeleteValue(RegKey key, const char* name) {
    return RegDeleteValueA(H(key), name);
}

long Win32Registry::CloseKey(RegKey key) {
    for (HandleView& v : m_views) {
        if (v.handle == key && !IsRoot(key)) v = HandleView{};
    }
    return RegCloseKey(H(key));
}

static SC_HANDLE S(ScHandle h) { return reinterpret_cast<SC_HANDLE>(h); }

ScHandle Win32ServiceControl::OpenManager(const char* machine, const char* database,
                                          std::uint32_t access) {
    return reinterpret_cast<ScHandle>(OpenSCManagerA(machine, database, access));
}

ScHandle Win32ServiceControl::OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) {
    return reinterpret_cast<ScHandle>(OpenServiceA(S(manager), name, access));
}

bool Win32ServiceControl::StartNamed(ScHandle service, std::uint32_t argc, const char** argv) {
    return StartServiceA(S(service), argc, const_cast<LPCSTR*>(argv)) != FALSE;
}

bool Win32ServiceControl::ControlService(ScHandle service, std::uint32_t control,
                                         ServiceStatus* status) {
    return ::ControlService(S(service), control, reinterpret_cast<SERVICE_STATUS*>(status)) != FALSE;
}

bool Win32ServiceControl::QueryConfig(ScHandle service, ServiceConfig* buffer,
                                      std::uint32_t bufferSize, std::uint32_t* needed) {
    DWORD n = 0;
    BOOL ok = QueryServiceConfigA(S(service), reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer),
                                  bufferSize, &n);
    if (needed) *needed = n;
    return ok != FALSE;
}

bool Win32ServiceControl::ChangeConfig(ScHandle service, std::uint32_t serviceType,
                                       std::uint32_t startType, std::uint32_t errorControl,
                                       const char* binaryPath, const char* loadOrderGroup,
                                       std::uint32_t* tagId, const char* dependencies,
                                       const char* startName, const char* password,
                                       const char* displayName) {
    return ChangeServiceConfigA(S(service), serviceType, startType, errorControl, binaryPath,
                                loadOrderGroup, reinterpret_cast<DWORD*>(tagId), dependencies,
                                startName, password, displayName) != FALSE;
}

bool Win32ServiceControl::CloseHandle(ScHandle handle) {
    return CloseServiceHandle(S(handle)) != FALSE;
}

bool Win32System::StartProgram(const StartRecord& record) { return StartRecorded(record); }

void Win32System::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

bool Win32System::QueryVersion(OsVersion* out) {
    OSVERSIONINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&info))) return false;
    out->dwMajorVersion = info.dwMajorVersion;
    out->dwMinorVersion = info.dwMinorVersion;
    out->dwBuildNumber = info.dwBuildNumber;
    out->wSuiteMask = info.wSuiteMask;
    out->wProductType = info.wProductType;
    return true;
}

bool Win32System::LookupAccount(const char* systemName, const char* accountName, void* sid,
                                    std::uint32_t* sidSize, char* domain,
                                    std::uint32_t* domainSize) {
    DWORD ss = *sidSize;
    DWORD ds = *domainSize;
    SID_NAME_USE use;
    BOOL ok = LookupAccountNameA(systemName, accountName, sid, &ss, domain, &ds, &use);
    *sidSize = ss;
    *domainSize = ds;
    return ok != FALSE;
}

std::intptr_t Win32System::ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                                        const char* parameters, const char* directory, int show) {
    (void)owner;
    // What is opened for the user is a document or an address alone.
    if (parameters || directory) return SE_ERR_NOASSOC;
    return OpenForUser(file, verb, show);
}

void Win32System::MessageBeep(std::uint32_t type) { ::MessageBeep(type); }

bool Win32System::OnlyAdministratorsCanChange(const char* path) { return ql::OnlyAdministratorsCanChange(path); }

bool Win32System::SystemFolder(char* buffer, std::uint32_t size) {
    const UINT n = ::GetSystemDirectoryA(buffer, size);
    return n > 0 && n < size;
}

int Win32Prompts::Show(std::uintptr_t owner, const char* text, const char* caption,
                             std::uint32_t type) {
    HWND hwnd = owner ? reinterpret_cast<HWND>(owner) : GetActiveWindow();
    return MessageBoxA(hwnd, text, caption, type);
}

const Platform& Win32Platform() {
    // Once, before anything is loaded by name: both programs take the real
    // platform first thing.
    static const bool searchNarrowed = (RemoveCurrentDirectoryFromLibrarySearch(), true);
    (void)searchNarrowed;
    static Win32Registry registry;
    static Win32ServiceControl services;
    static Win32System system;
    static Win32Prompts prompts;
    static const Platform p{&registry, &services, &system, &prompts};
    return p;
}

void InitAppTitleFromModule() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    path[MAX_PATH - 1] = 0;
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    }
    std::string title = base;
    const auto dot = title.rfind('.');
    if (dot != std::string::npos && dot != 0) title.resize(dot);
    SetAppTitle(title);
}

}  // namespace ql
