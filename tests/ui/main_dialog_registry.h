// Registry helpers for the main dialog's tests under Wine: put the catalog's
// keys into a known state and put back afterwards exactly what was there.
#pragma once
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qltest {

// One open key, closed with the object.
class Key {
public:
    Key() = default;
    ~Key() { Close(); }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY* Out() { Close(); return &m_h; }
    HKEY Get() const { return m_h; }
    explicit operator bool() const { return m_h != nullptr; }
    void Close() {
        if (m_h) ::RegCloseKey(m_h);
        m_h = nullptr;
    }

private:
    HKEY m_h = nullptr;
};

bool KeyExists(HKEY root, const std::string& path);
// Creates the key with any missing parents.
bool CreateKeyPath(HKEY root, const std::string& path);
// Deletes a key with everything below it; true if it is gone afterwards.
bool DeleteKeyTree(HKEY root, const std::string& path);
bool SetDword(HKEY root, const std::string& path, const char* name, DWORD value);
bool SetString(HKEY root, const std::string& path, const char* name, const std::string& text);
bool SetBinary(HKEY root, const std::string& path, const char* name, const std::vector<BYTE>& bytes);
bool DeleteValue(HKEY root, const std::string& path, const char* name);
bool ValueExists(HKEY root, const std::string& path, const char* name);
// -1 when the value is missing or not a number.
long long ReadDword(HKEY root, const std::string& path, const char* name);
std::string ReadString(HKEY root, const std::string& path, const char* name);

// A key's values and, if asked, its subkeys, as they were when taken.
struct KeyImage {
    struct Value {
        DWORD type = 0;
        std::vector<BYTE> data;
        bool operator==(const Value& o) const { return type == o.type && data == o.data; }
    };
    bool exists = false;
    std::map<std::string, Value> values;  // keyed by the name in upper case
    std::vector<std::string> valueNames;  // as spelt
    std::map<std::string, std::unique_ptr<KeyImage>> subkeys;
};

// Saves keys when constructed and puts them back when destroyed: values
// rewritten, added values and keys removed, deleted keys recreated. A key
// that did not exist is removed again together with any parents the test
// created above it.
class SavedKeys {
public:
    struct Place {
        HKEY root;
        std::string path;
        bool withSubkeys;  // also save and restore everything below
    };
    explicit SavedKeys(std::vector<Place> places);
    ~SavedKeys();
    SavedKeys(const SavedKeys&) = delete;
    SavedKeys& operator=(const SavedKeys&) = delete;

    // Compares the current state with the saved one.
    bool Unchanged() const;

private:
    struct Saved {
        Place place;
        std::string firstMissing;  // topmost missing key on the path, or empty
        KeyImage image;
    };
    std::vector<Saved> m_saved;
};

}  // namespace qltest
