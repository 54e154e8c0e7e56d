// What a fresh Wine prefix has at the fresh XP's places (tests/engine/fresh_xp.h)
// that is not the fresh XP: its own data, or nothing where a program or
// service of XP's is not installed. scripts/xp-defaults.reg lays none of it
// (its ";-" lines name each, checked by FreshXp.DefaultsFileHoldsTheFacts);
// the Wine fixtures lay the programs their tests play and leave the rest.
#pragma once
#include <string>
#include <vector>

#include "base/names.h"
#include "base/registry_types.h"
#include "tests/support/xp_paths.h"

namespace qltest {

struct PrefixKeeps {
    enum Kind {
        Own,           // the prefix has the key or value itself: no one lays it
        NotInstalled,  // the prefix has nothing there: a fixture lays it to play the program
    };
    ql::RegKey root;
    const char* key;
    const char* name;  // null: the key
    Kind kind;
    const char* why;
};

inline const std::vector<PrefixKeeps>& WinePrefixKeeps() {
    namespace x = ::qltest::xppath;
    using K = PrefixKeeps;
    static const std::vector<PrefixKeeps> keeps = {
        {ql::kLocalMachine, x::kWindowsNt, "SystemRoot", K::Own, "Windows' folder is the prefix's own (C:\\windows)"},
        {ql::kCurrentUser, x::kCurrentVersion, nullptr, K::Own, "the prefix has the key"},
        {ql::kCurrentUser, x::kIeMain, nullptr, K::Own, "the prefix has the key"},
        {ql::kLocalMachine, x::kW32TimeParams, "Type", K::NotInstalled, "the prefix has no time service"},
        {ql::kCurrentUser, x::kRun, "MSMSGS", K::NotInstalled, "Messenger is not installed"},
        {ql::kClassesRoot, x::kMessengerServer, "", K::NotInstalled, "Messenger is not installed"},
        {ql::kLocalMachine, x::kAlexa, "Script", K::NotInstalled, "the Alexa extension is not installed"},
        {ql::kLocalMachine, x::kOfficeInstall, "InstallCount", K::NotInstalled, "Office XP is not installed"},
    };
    return keeps;
}

// The entry for a key (isValue false) or a value of the fresh XP; null where
// the prefix has nothing of its own to keep.
inline const PrefixKeeps* WinePrefixKeepsFor(ql::RegKey root, const std::string& key, bool isValue,
                                             const std::string& name) {
    for (const PrefixKeeps& k : WinePrefixKeeps()) {
        if (k.root != root || !ql::SameName(k.key, key) || (k.name != nullptr) != isValue) continue;
        if (!isValue || ql::SameName(k.name, name)) return &k;
    }
    return nullptr;
}

}  // namespace qltest
