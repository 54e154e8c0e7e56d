#include "tests/ui/hklm_keys.h"

#include <algorithm>

namespace qltest {

namespace {

class Key {
public:
    Key(const std::string& path, REGSAM access) {
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &m_h) != ERROR_SUCCESS)
            m_h = nullptr;
    }
    ~Key() {
        if (m_h) RegCloseKey(m_h);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY Get() const { return m_h; }

private:
    HKEY m_h = nullptr;
};

}  // namespace

bool ReadAllValues(const std::string& path, std::vector<RegValue>* out) {
    out->clear();
    Key key(path, KEY_READ);
    if (!key.Get()) return false;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        std::vector<BYTE> data(65536);
        DWORD nameSize = sizeof name;
        DWORD dataSize = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueA(key.Get(), i, name, &nameSize, nullptr, &type, data.data(), &dataSize) !=
            ERROR_SUCCESS)
            break;
        data.resize(dataSize);
        out->push_back(RegValue{std::string(name, nameSize), type, data});
    }
    return true;
}

bool KeyExists(const std::string& path) {
    Key key(path, KEY_READ);
    return key.Get() != nullptr;
}

bool ReadValue(const std::string& path, const char* name, RegValue* out) {
    Key key(path, KEY_READ);
    if (!key.Get()) return false;
    std::vector<BYTE> data(65536);
    DWORD size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegQueryValueExA(key.Get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    *out = RegValue{name, type, data};
    return true;
}

SavedHklmKeys::SavedHklmKeys(std::vector<std::string> paths) {
    for (auto& p : paths) {
        Saved s;
        s.path = p;
        s.existed = ReadAllValues(p, &s.values);
        m_saved.push_back(std::move(s));
    }
}

SavedHklmKeys::~SavedHklmKeys() { Restore(); }

void SavedHklmKeys::Ensure(const std::string& path) {
    std::string prefix;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('\\', start), path.size());
        if (!prefix.empty()) prefix += '\\';
        prefix += path.substr(start, end - start);
        if (!KeyExists(prefix)) {
            HKEY h = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, prefix.c_str(), 0, nullptr,
                                REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &h,
                                nullptr) == ERROR_SUCCESS) {
                RegCloseKey(h);
                m_created.push_back(prefix);
            }
        }
        start = end + 1;
    }
}

void SavedHklmKeys::ClearValues(const std::string& path) {
    std::vector<RegValue> values;
    ReadAllValues(path, &values);
    Key key(path, KEY_ALL_ACCESS);
    if (!key.Get()) return;
    for (const auto& v : values) RegDeleteValueA(key.Get(), v.name.c_str());
}

void SavedHklmKeys::Delete(const std::string& path) {
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, path.c_str());
}

void SavedHklmKeys::Restore() {
    if (m_restored) return;
    m_restored = true;
    for (const auto& s : m_saved) {
        if (!s.existed) continue;
        Ensure(s.path);
        ClearValues(s.path);
        Key key(s.path, KEY_ALL_ACCESS);
        for (const auto& v : s.values)
            RegSetValueExA(key.Get(), v.name.c_str(), 0, v.type, v.data.data(),
                           static_cast<DWORD>(v.data.size()));
    }
    // Children come before their parents in both lists.
    for (const auto& s : m_saved)
        if (!s.existed) Delete(s.path);
    for (auto it = m_created.rbegin(); it != m_created.rend(); ++it) {
        const bool keep = std::any_of(m_saved.begin(), m_saved.end(), [&](const Saved& s) {
            return s.existed && s.path == *it;
        });
        if (!keep) Delete(*it);
    }
}

}  // namespace qltest
