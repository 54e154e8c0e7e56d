#include "tests/engine/support_win32_restore.h"

#include <windows.h>
#include <shlwapi.h>

namespace qltest {

namespace {

HKEY H(ql::RegKey k) { return reinterpret_cast<HKEY>(k); }

class KeyHandle {
public:
    KeyHandle(ql::RegKey root, const std::string& path, REGSAM access) {
        if (RegOpenKeyExA(H(root), path.c_str(), 0, access, &m_h) != ERROR_SUCCESS) m_h = nullptr;
    }
    ~KeyHandle() {
        if (m_h) RegCloseKey(m_h);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

bool KeyExists(ql::RegKey root, const std::string& path) { return KeyHandle(root, path, KEY_READ).Get() != nullptr; }

class Sc {
public:
    explicit Sc(SC_HANDLE h) : m_h(h) {}
    ~Sc() {
        if (m_h) CloseServiceHandle(m_h);
    }
    Sc(const Sc&) = delete;
    Sc& operator=(const Sc&) = delete;
    SC_HANDLE Get() const { return m_h; }

private:
    SC_HANDLE m_h;
};

struct ServiceState {
    bool ok = false;
    DWORD startType = 0;
    DWORD state = 0;
    DWORD controlsAccepted = 0;
};

ServiceState ReadService(SC_HANDLE service) {
    ServiceState s;
    DWORD needed = 0;
    QueryServiceConfigA(service, nullptr, 0, &needed);
    std::vector<unsigned char> buf(needed ? needed : 1);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buf.data());
    SERVICE_STATUS status{};
    if (!QueryServiceConfigA(service, config, static_cast<DWORD>(buf.size()), &needed)) return s;
    if (!QueryServiceStatus(service, &status)) return s;
    s.ok = true;
    s.startType = config->dwStartType;
    s.state = status.dwCurrentState;
    s.controlsAccepted = status.dwControlsAccepted;
    return s;
}

// Waits until the service has left its pending states, a few seconds at most.
DWORD SettleService(SC_HANDLE service) {
    ServiceState s = ReadService(service);
    for (int i = 0; i < 100 && s.ok && s.state != SERVICE_RUNNING && s.state != SERVICE_STOPPED; ++i) {
        Sleep(50);
        s = ReadService(service);
    }
    return s.state;
}

// Waits for the state a start or stop request asked for, a few seconds at most:
// right after the request the service may still report the old state.
void WaitForState(SC_HANDLE service, DWORD wanted) {
    for (int i = 0; i < 100 && ReadService(service).state != wanted; ++i) Sleep(50);
}

bool IsRunning(DWORD state) { return state != SERVICE_STOPPED && state != SERVICE_STOP_PENDING; }

void SetStartType(SC_HANDLE service, DWORD startType) {
    ChangeServiceConfigA(service, SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr);
}

void MakeRunning(SC_HANDLE service, bool running) {
    SettleService(service);
    const bool now = IsRunning(ReadService(service).state);
    if (running && !now) {
        if (StartServiceA(service, 0, nullptr)) WaitForState(service, SERVICE_RUNNING);
    } else if (!running && now) {
        SERVICE_STATUS status{};
        if (ControlService(service, SERVICE_CONTROL_STOP, &status)) WaitForState(service, SERVICE_STOPPED);
    }
}

}  // namespace

void DeleteTree(ql::RegKey root, const std::string& key) { SHDeleteKeyA(H(root), key.c_str()); }

bool ServiceInstalled(const std::string& name) {
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.Get()) return false;
    Sc service(OpenServiceA(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    return service.Get() != nullptr;
}

bool StartServiceAutomatically(const std::string& name) {
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.Get()) return false;
    Sc service(OpenServiceA(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS));
    if (!service.Get()) return false;
    SetStartType(service.Get(), SERVICE_AUTO_START);
    MakeRunning(service.Get(), true);
    return ReadService(service.Get()).state == SERVICE_RUNNING;
}

SystemSnapshot::Value SystemSnapshot::ReadValue(ql::RegKey root, const std::string& key,
                                                const std::string& name) {
    Value v{root, key, name, false, 0, {}};
    KeyHandle k(root, key, KEY_READ);
    if (!k.Get()) return v;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(k.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return v;
    v.data.resize(size);
    if (RegQueryValueExA(k.Get(), name.c_str(), nullptr, &type, v.data.data(), &size) != ERROR_SUCCESS) return v;
    v.data.resize(size);
    v.exists = true;
    v.type = type;
    return v;
}

void SystemSnapshot::SaveValue(ql::RegKey root, const std::string& key, const std::string& name) {
    SaveKey(root, key);
    m_values.push_back(ReadValue(root, key, name));
}

void SystemSnapshot::SaveKey(ql::RegKey root, const std::string& key) {
    Key entry{root, key, "", {}};
    std::string prefix;
    std::size_t start = 0;
    while (start <= key.size()) {
        const std::size_t cut = key.find('\\', start);
        prefix = key.substr(0, cut);
        if (!KeyExists(root, prefix)) {
            entry.firstMissing = prefix;
            break;
        }
        if (cut == std::string::npos) break;
        start = cut + 1;
    }
    if (entry.firstMissing.empty()) {
        KeyHandle k(root, key, KEY_READ);
        char name[16384];
        for (DWORD i = 0; k.Get(); ++i) {
            DWORD nameSize = sizeof name;
            if (RegEnumValueA(k.Get(), i, name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
                break;
            }
            entry.values.push_back(ReadValue(root, key, std::string(name, nameSize)));
        }
    }
    m_keys.push_back(entry);
}

void SystemSnapshot::SaveService(const std::string& name) {
    Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    Sc service(manager.Get() ? OpenServiceA(manager.Get(), name.c_str(), SERVICE_ALL_ACCESS) : nullptr);
    if (!service.Get()) return;
    const ServiceState s = ReadService(service.Get());
    if (s.ok) m_services.push_back(Service{name, s.startType, IsRunning(s.state)});
}

void SystemSnapshot::Restore() {
    if (m_restored) return;
    m_restored = true;
    auto put = [](const Value& v) {
        if (v.exists) {
            HKEY h = nullptr;
            if (RegCreateKeyExA(H(v.root), v.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) ==
                ERROR_SUCCESS) {
                RegSetValueExA(h, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
                RegCloseKey(h);
            }
        } else {
            KeyHandle k(v.root, v.key, KEY_ALL_ACCESS);
            if (k.Get()) RegDeleteValueA(k.Get(), v.name.c_str());
        }
    };
    // Latest first, so that the earliest picture of a value saved twice wins.
    for (auto it = m_values.rbegin(); it != m_values.rend(); ++it) put(*it);
    for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) {
        if (!it->firstMissing.empty()) {
            DeleteTree(it->root, it->firstMissing);
        } else if (!KeyExists(it->root, it->key)) {
            for (const Value& v : it->values) put(v);
        }
    }
    for (auto it = m_services.rbegin(); it != m_services.rend(); ++it) {
        Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Sc service(manager.Get() ? OpenServiceA(manager.Get(), it->name.c_str(), SERVICE_ALL_ACCESS) : nullptr);
        if (!service.Get()) continue;
        SetStartType(service.Get(), it->startType);
        MakeRunning(service.Get(), it->running);
    }
}

std::vector<std::string> SystemSnapshot::Differences() const {
    std::vector<std::string> out;
    for (const Value& v : m_values) {
        const Value now = ReadValue(v.root, v.key, v.name);
        if (now.exists != v.exists || (v.exists && (now.type != v.type || now.data != v.data))) {
            out.push_back("value " + v.key + " [" + v.name + "]");
        }
    }
    for (const Key& k : m_keys) {
        if (!k.firstMissing.empty() && KeyExists(k.root, k.firstMissing)) out.push_back("key " + k.firstMissing);
        if (k.firstMissing.empty() && !KeyExists(k.root, k.key)) out.push_back("key gone " + k.key);
    }
    for (const Service& s : m_services) {
        Sc manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        Sc service(manager.Get() ? OpenServiceA(manager.Get(), s.name.c_str(), SERVICE_ALL_ACCESS) : nullptr);
        const ServiceState now = service.Get() ? ReadService(service.Get()) : ServiceState{};
        // A service that accepts no stop control (Wine's Schedule) cannot be
        // stopped again; it ends with the wineserver, and only its start type
        // lasts in the prefix.
        const bool unstoppable = IsRunning(now.state) && !(now.controlsAccepted & SERVICE_ACCEPT_STOP);
        const bool runningDiffers = IsRunning(now.state) != s.running && !(unstoppable && !s.running);
        if (!now.ok || now.startType != s.startType || runningDiffers) {
            out.push_back("service " + s.name);
        }
    }
    return out;
}

}  // namespace qltest
