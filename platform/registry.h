// The registry seam. The eight narrow calls the engine and the time server
// dialog make, exactly as they make them, and the wide, exact operations the
// companion needs to read and write any text byte for byte. The Win32
// backend forwards to ADVAPI32; the in-memory backend stands in for it in
// native tests. Both return Win32 error codes.
//
// Which registry view a call reaches travels with the root it starts from:
// 64-bit Windows gives a 32-bit process its own view of HKLM\SOFTWARE and of
// the classes root, and a place that a 64-bit component reads must be
// reached in the 64-bit view. A root marked with a view (InView) asks for
// that view; the Win32 backend passes the matching KEY_WOW64_* flag only
// where there are two views (under WOW64), so that on 32-bit Windows every
// call and argument stays as it was. A handle needs no mark: it is where its
// open took it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ql {

using RegKey = std::uintptr_t;  // an HKEY, or one of the four roots below (in a view)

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
// The access flags that choose a view (ignored on 32-bit Windows).
constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
constexpr std::uint32_t kKeyWow64_32Key = 0x0200;

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;

// The view a call asks for. Default is the caller's own (for a 32-bit process
// on 64-bit Windows the 32-bit view); the others carry the value of the
// access flag that selects them.
enum class RegView : std::uint32_t {
    Default = 0,
    Bits64 = kKeyWow64_64Key,
    Bits32 = kKeyWow64_32Key,
};

constexpr RegKey kViewBits = kKeyWow64_64Key | kKeyWow64_32Key;

// Whether key is one of the four roots, in any view.
constexpr bool IsRoot(RegKey key) {
    return (key & kViewBits) != kViewBits && (key & ~kViewBits) >= kClassesRoot && (key & ~kViewBits) <= kUsers;
}
// The root itself, without a view; a handle stays as it is.
constexpr RegKey PlainRoot(RegKey key) { return IsRoot(key) ? key & ~kViewBits : key; }
// The view a root asks for; Default for a handle.
constexpr RegView ViewOf(RegKey key) {
    return IsRoot(key) ? static_cast<RegView>(key & kViewBits) : RegView::Default;
}
constexpr RegKey InView(RegKey root, RegView view) { return PlainRoot(root) | static_cast<RegKey>(view); }

// A value read or written whole: its name in UTF-8, its data as stored (texts
// in UTF-16LE, as the wide calls see them).
struct ExactValue {
    std::string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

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
