// The registry's vocabulary: roots, value types, access rights (its error
// codes are base/error_codes.h's), the views of 64-bit Windows and a value read
// or written whole. Plain values only: the formats and the engine's tables
// speak of places with them without reaching the registry.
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

#include "base/error_codes.h"

namespace ql {

using RegKey = std::uintptr_t;  // an HKEY, or one of the four roots below (in a view)

constexpr RegKey kClassesRoot = 0x80000000u;
constexpr RegKey kCurrentUser = 0x80000001u;
constexpr RegKey kLocalMachine = 0x80000002u;
constexpr RegKey kUsers = 0x80000003u;

constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegExpandSz = 2;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;
constexpr std::uint32_t kRegDwordBigEndian = 5;
constexpr std::uint32_t kRegMultiSz = 7;
constexpr std::uint32_t kRegQword = 11;

constexpr std::uint32_t kKeyQueryValue = 0x0001;
constexpr std::uint32_t kKeySetValue = 0x0002;
constexpr std::uint32_t kKeyCreateSubKey = 0x0004;
constexpr std::uint32_t kKeyDelete = 0x00010000;  // the standard right DELETE
constexpr std::uint32_t kKeyRead = 0x20019;
constexpr std::uint32_t kKeyWrite = 0x20006;
constexpr std::uint32_t kKeyAllAccess = 0xF003F;
// The access flags that choose a view (ignored on 32-bit Windows).
constexpr std::uint32_t kKeyWow64_64Key = 0x0100;
constexpr std::uint32_t kKeyWow64_32Key = 0x0200;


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

}  // namespace ql
