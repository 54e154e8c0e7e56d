// Windows build only: remembers registry values, keys and service start
// types of the real system before a test changes them, and puts every one
// back when it goes, so that a test against the real registry and service
// manager leaves the Wine prefix as it found it.
#pragma once
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qltest {

// Removes a key with everything below it.
void DeleteTree(ql::RegKey root, const std::string& key);
// Whether the service is installed (the service manager can open it).
bool ServiceInstalled(const std::string& name);
// Sets a service's start type and starts it; waits up to a few seconds for it
// to run. False when the service cannot be opened.
bool StartServiceAutomatically(const std::string& name);

class SystemSnapshot {
public:
    SystemSnapshot() = default;
    ~SystemSnapshot() { Restore(); }
    SystemSnapshot(const SystemSnapshot&) = delete;
    SystemSnapshot& operator=(const SystemSnapshot&) = delete;

    // The value's existence, type and bytes; its key as SaveKey does.
    void SaveValue(ql::RegKey root, const std::string& key, const std::string& name);
    // The key's existence; a missing key is removed again with everything a
    // test created below it, starting at the first part of the path that was
    // missing. The values of an existing key are kept too.
    void SaveKey(ql::RegKey root, const std::string& key);
    // The service's start type and whether it runs.
    void SaveService(const std::string& name);

    // Puts everything back (once; later calls do nothing).
    void Restore();
    // After Restore: every difference between what was saved and what the
    // system now holds. Empty when the system is as it was, except that a
    // service that accepts no stop control may still run.
    std::vector<std::string> Differences() const;

private:
    struct Value {
        ql::RegKey root;
        std::string key, name;
        bool exists;
        unsigned long type;
        std::vector<unsigned char> data;
    };
    struct Key {
        ql::RegKey root;
        std::string key;
        std::string firstMissing;  // empty when the whole path existed
        std::vector<Value> values;  // of an existing key
    };
    struct Service {
        std::string name;
        unsigned long startType;
        bool running;
    };
    static Value ReadValue(ql::RegKey root, const std::string& key, const std::string& name);

    std::vector<Value> m_values;
    std::vector<Key> m_keys;
    std::vector<Service> m_services;
    bool m_restored = false;
};

}  // namespace qltest
