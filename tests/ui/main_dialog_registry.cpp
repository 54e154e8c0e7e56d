#include "tests/ui/main_dialog_registry.h"

#include <algorithm>
#include <cctype>

namespace qltest {

namespace {

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool Open(HKEY root, const std::string& path, REGSAM access, Key& key) {
    return ::RegOpenKeyExA(root, path.c_str(), 0, access, key.Out()) == ERROR_SUCCESS;
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD len = sizeof name;
        if (::RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, len);
    }
    return names;
}

void Capture(HKEY root, const std::string& path, bool withSubkeys, KeyImage& image) {
    Key key;
    image.exists = Open(root, path, KEY_READ, key);
    if (!image.exists) return;
    DWORD maxName = 0, maxData = 0;
    ::RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       &maxName, &maxData, nullptr, nullptr);
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(maxName + 2);
        std::vector<BYTE> data(maxData + 2);
        DWORD nameLen = static_cast<DWORD>(name.size());
        DWORD dataLen = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (::RegEnumValueA(key.Get(), i, name.data(), &nameLen, nullptr, &type, data.data(),
                            &dataLen) != ERROR_SUCCESS) {
            break;
        }
        const std::string n(name.data(), nameLen);
        data.resize(dataLen);
        image.values[Upper(n)] = KeyImage::Value{type, data};
        image.valueNames.push_back(n);
    }
    if (!withSubkeys) return;
    for (const std::string& sub : SubkeyNames(key.Get())) {
        auto child = std::make_unique<KeyImage>();
        Capture(root, path + "\\" + sub, true, *child);
        image.subkeys[sub] = std::move(child);
    }
}

void Restore(HKEY root, const std::string& path, bool withSubkeys, const KeyImage& image) {
    if (!image.exists) {
        DeleteKeyTree(root, path);
        return;
    }
    CreateKeyPath(root, path);
    Key key;
    if (!Open(root, path, KEY_ALL_ACCESS, key)) return;
    KeyImage now;
    Capture(root, path, false, now);
    for (const std::string& n : now.valueNames) {
        if (!image.values.count(Upper(n))) ::RegDeleteValueA(key.Get(), n.c_str());
    }
    for (const std::string& n : image.valueNames) {
        const KeyImage::Value& v = image.values.at(Upper(n));
        ::RegSetValueExA(key.Get(), n.c_str(), 0, v.type, v.data.empty() ? nullptr : v.data.data(),
                         static_cast<DWORD>(v.data.size()));
    }
    if (!withSubkeys) return;
    for (const std::string& sub : SubkeyNames(key.Get())) {
        bool saved = false;
        for (const auto& s : image.subkeys) saved = saved || Upper(s.first) == Upper(sub);
        if (!saved) DeleteKeyTree(root, path + "\\" + sub);
    }
    for (const auto& s : image.subkeys) Restore(root, path + "\\" + s.first, true, *s.second);
}

bool Same(HKEY root, const std::string& path, bool withSubkeys, const KeyImage& image) {
    KeyImage now;
    Capture(root, path, withSubkeys, now);
    if (now.exists != image.exists || now.values != image.values) return false;
    if (!withSubkeys) return true;
    if (now.subkeys.size() != image.subkeys.size()) return false;
    for (const auto& s : image.subkeys) {
        if (!Same(root, path + "\\" + s.first, true, *s.second)) return false;
    }
    return true;
}

std::string FirstMissing(HKEY root, const std::string& path) {
    std::string prefix;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        prefix = path.substr(0, end);
        if (!KeyExists(root, prefix)) return prefix;
        start = end + 1;
    }
    return std::string();
}

}  // namespace

bool KeyExists(HKEY root, const std::string& path) {
    Key key;
    return Open(root, path, KEY_READ, key);
}

bool CreateKeyPath(HKEY root, const std::string& path) {
    Key key;
    return ::RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                             nullptr) == ERROR_SUCCESS;
}

bool DeleteKeyTree(HKEY root, const std::string& path) {
    {
        Key key;
        if (!Open(root, path, KEY_ALL_ACCESS, key)) return !KeyExists(root, path);
        for (const std::string& sub : SubkeyNames(key.Get())) DeleteKeyTree(root, path + "\\" + sub);
    }
    ::RegDeleteKeyA(root, path.c_str());
    return !KeyExists(root, path);
}

bool SetDword(HKEY root, const std::string& path, const char* name, DWORD value) {
    Key key;
    if (!Open(root, path, KEY_SET_VALUE, key)) return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value) == ERROR_SUCCESS;
}

bool SetString(HKEY root, const std::string& path, const char* name, const std::string& text) {
    Key key;
    if (!Open(root, path, KEY_SET_VALUE, key)) return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
}

bool SetBinary(HKEY root, const std::string& path, const char* name, const std::vector<BYTE>& bytes) {
    Key key;
    if (!Open(root, path, KEY_SET_VALUE, key)) return false;
    return ::RegSetValueExA(key.Get(), name, 0, REG_BINARY, bytes.data(),
                            static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS;
}

bool DeleteValue(HKEY root, const std::string& path, const char* name) {
    Key key;
    if (!Open(root, path, KEY_SET_VALUE, key)) return !ValueExists(root, path, name);
    ::RegDeleteValueA(key.Get(), name);
    return !ValueExists(root, path, name);
}

bool ValueExists(HKEY root, const std::string& path, const char* name) {
    Key key;
    if (!Open(root, path, KEY_READ, key)) return false;
    return ::RegQueryValueExA(key.Get(), name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

long long ReadDword(HKEY root, const std::string& path, const char* name) {
    Key key;
    if (!Open(root, path, KEY_READ, key)) return -1;
    DWORD type = 0, value = 0, size = sizeof value;
    if (::RegQueryValueExA(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD) {
        return -1;
    }
    return value;
}

std::string ReadString(HKEY root, const std::string& path, const char* name) {
    Key key;
    if (!Open(root, path, KEY_READ, key)) return std::string();
    char buf[1024] = {};
    DWORD size = sizeof buf - 1;
    if (::RegQueryValueExA(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(buf);
}

SavedKeys::SavedKeys(std::vector<Place> places) {
    for (Place& p : places) {
        Saved s;
        s.firstMissing = FirstMissing(p.root, p.path);
        Capture(p.root, p.path, p.withSubkeys, s.image);
        s.place = std::move(p);
        m_saved.push_back(std::move(s));
    }
}

SavedKeys::~SavedKeys() {
    // Put back in reverse order, so that a place saved inside another one is
    // restored before its parent is.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->image.exists) {
            Restore(it->place.root, it->place.path, it->place.withSubkeys, it->image);
        } else if (!it->firstMissing.empty()) {
            DeleteKeyTree(it->place.root, it->firstMissing);
        }
    }
}

bool SavedKeys::Unchanged() const {
    for (const Saved& s : m_saved) {
        if (!Same(s.place.root, s.place.path, s.place.withSubkeys, s.image)) return false;
    }
    return true;
}

}  // namespace qltest
