// Reads the current state of what the tweaks touch, in full: a value's type
// and all its bytes (not the engine's 128-byte window), whether a key exists,
// every value of a key. Through the platform's registry seam, reads only.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/reg_text.h"

namespace qlcli {

struct ValueState {
    bool keyPresent = false;
    bool present = false;
    std::uint32_t type = 0;
    Bytes data;
    // 0 when the state is known (present or absent); otherwise the code of
    // the read that failed for another reason than "not found".
    long error = 0;
};

struct NamedValue {
    std::string name;
    std::uint32_t type = 0;
    Bytes data;
};

ValueState ReadValue(ql::RegKey root, const std::string& key, const std::string& name);

// 1 present, 0 absent, -code when opening failed otherwise.
long KeyState(ql::RegKey root, const std::string& path);
bool KeyExists(ql::RegKey root, const std::string& path);

// Every value of an existing key, in the store's order; the failing code
// (0 on success).
long ReadAllValues(ql::RegKey root, const std::string& path, std::vector<NamedValue>* out);

// "absent" (the value or its key) or the value's text.
std::string ValueStateText(const ValueState& v, std::size_t maxBytes = 48);

}  // namespace qlcli
