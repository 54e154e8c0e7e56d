// The registry seam: exactly the eight calls the engine and the time server
// dialog make. The Win32 backend forwards to ADVAPI32; the in-memory backend
// stands in for it in native tests. Both return Win32 error codes.
#pragma once
#include <cstdint>

namespace ql {

using RegKey = std::uintptr_t;  // an HKEY, or one of the four roots below

constexpr RegKey kClassesRoot = 0x80000000u;
constexpr RegKey kCurrentUser = 0x80000001u;
constexpr RegKey kLocalMachine = 0x80000002u;
constexpr RegKey kUsers = 0x80000003u;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;

class IRegistry {
public:
    virtual ~IRegistry() = default;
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
};

}  // namespace ql
