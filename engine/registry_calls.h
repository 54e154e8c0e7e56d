// The engine's changing registry calls with what came of them: which call
// was made last and the registry's code for it. The primitives of
// CTweakEngine and the step walk both make them, so that the walk's reports
// come from the very calls the program makes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/step_walk.h"

namespace ql {

struct CallOutcome {
    StepCall call = StepCall::None;
    long code = 0;
    // The keys the call created (or, in a chain, created or opened), as
    // StepEvent::keys says.
    std::vector<std::string> keys;
    // OpenFailed: the key that did not open.
    std::string unopened;
};

// Opens the key with all access and writes into it. With createKeys, where
// that open finds no key the keys missing on its path are created, one by
// one from the deepest one there (read-only opens find it).
CallOutcome WriteValueAt(RegKey root, const char* keyPath, const char* valueName, const void* data,
                         std::uint32_t type, std::uint32_t size, bool createKeys = false);
CallOutcome DeleteValueAt(RegKey root, const char* keyPath, const char* valueName);
CallOutcome DeleteKeyAt(RegKey root, const char* parentPath, const char* subkey);
// Opens path, then creates each name below the one before; code is the
// first failure's, 0 when every call succeeded.
CallOutcome MakeKeyChain(RegKey root, const char* path, const char* const* names);

}  // namespace ql
