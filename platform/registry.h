// The registry seam. The eight narrow calls the engine and the time server
// dialog make, exactly as they make them, and the wide, exact operations the
// companion needs to read and write any text byte for byte. The Win32
// backend forwards to ADVAPI32; the in-memory backend stands in for it in
// native tests. Both return Win32 error codes, those of base/error_codes.h.
//
// The roots, types, views and ExactValue it speaks in are in
// base/registry_types.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/registry_types.h"

namespace ql {

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // --- the narrow calls ---
    // RegOpenKeyExA(parent, path, 0, access, out)
    virtual long OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) = 0;
    // RegCreateKeyExA(parent, name, 0, no class, REG_OPTION_NON_VOLATILE, access, no security, out, disposition)
    virtual long CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) = 0;
    // RegSetValueExA(key, name, 0, type, data, size)
    virtual long SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                          std::uint32_t size) = 0;
    // RegQueryValueExA(key, name, 0, type (may be null), data, size in/out)
    virtual long QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                            std::uint32_t* size) = 0;
    // RegEnumValueA(key, index, name, nameSize in/out (characters), 0, type, data, dataSize in/out)
    virtual long EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                           std::uint32_t* type, void* data, std::uint32_t* dataSize) = 0;
    // RegDeleteKeyA(parent, subkey)
    virtual long DeleteKey(RegKey parent, const char* subkey) = 0;
    // RegDeleteValueA(key, name)
    virtual long DeleteValue(RegKey key, const char* name) = 0;
    // RegCloseKey(key)
    virtual long CloseKey(RegKey key) = 0;

    // --- the wide, exact operations: paths and names in UTF-8 ---
    // The defaults go through the narrow calls, for stores that hold only
    // Windows-1252 text (the in-memory registry, the dry run): texts are
    // converted between Windows-1252 and UTF-16LE, names between
    // Windows-1252 and UTF-8, and a name Windows-1252 cannot hold is refused
    // with ERROR_INVALID_PARAMETER (reads: not found). The Win32 backend
    // makes the wide calls themselves, which keep every character.

    // 0 present, 2 absent, any other code: it cannot be told.
    virtual long KeyState(RegKey root, const std::string& path);
    // 0 with the value; 2 when the value or its key is absent.
    virtual long ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out);
    // Every value of the key, in the store's order.
    virtual long ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out);
    virtual long WriteExact(RegKey root, const std::string& key, const ExactValue& value);
    virtual long DeleteValueExact(RegKey root, const std::string& key, const std::string& name);
    // Creates one key below an existing parent (path's last name).
    virtual long CreateKeyPath(RegKey root, const std::string& path);
    // Deletes a key that has no subkeys.
    virtual long DeleteKeyPath(RegKey root, const std::string& path);
    // How data that a narrow write stores reads back through ReadExact (a
    // narrow text becomes UTF-16LE by the ANSI code page).
    virtual std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData);

    // Whether the store has two views (a 32-bit process on 64-bit Windows).
    // Callers mark a root with a view only then, so that with one view every
    // call stays exactly as it always was. Every layer that passes calls on
    // passes this question on too.
    virtual bool TwoViews() = 0;
};

}  // namespace ql
