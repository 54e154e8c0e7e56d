// Saves keys under HKEY_LOCAL_MACHINE that a test changes and puts them back
// afterwards, so that the Wine prefix is left as it was: values restored,
// keys the test created (with any missing parents) deleted again.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace qltest {

struct RegValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
    bool operator==(const RegValue& o) const {
        return name == o.name && type == o.type && data == o.data;
    }
};

// All values of an HKLM key in enumeration order; false if it cannot be opened.
bool ReadAllValues(const std::string& path, std::vector<RegValue>* out);
bool KeyExists(const std::string& path);
// One value's type and bytes; false if the key or value is missing.
bool ReadValue(const std::string& path, const char* name, RegValue* out);

class SavedHklmKeys {
public:
    // Paths listed parents last (a child before its parent).
    explicit SavedHklmKeys(std::vector<std::string> paths);
    ~SavedHklmKeys();
    SavedHklmKeys(const SavedHklmKeys&) = delete;
    SavedHklmKeys& operator=(const SavedHklmKeys&) = delete;

    // Creates the key (and missing parents), remembering what it created.
    void Ensure(const std::string& path);
    // Deletes every value of the key, leaving the key.
    static void ClearValues(const std::string& path);
    // Deletes a key without subkeys.
    static void Delete(const std::string& path);
    // Puts every saved key back now (also done by the destructor).
    void Restore();

private:
    struct Saved {
        std::string path;
        bool existed = false;
        std::vector<RegValue> values;
    };
    std::vector<Saved> m_saved;
    std::vector<std::string> m_created;  // in creation order
    bool m_restored = false;
};

}  // namespace qltest
