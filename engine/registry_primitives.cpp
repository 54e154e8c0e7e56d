// The engine's five ways of touching the registry. Every key opened here is
// closed before the call returns (RegKeyHolder), on every path.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/registry_calls.h"
#include "engine/tweak_engine.h"
#include "platform/platform.h"

using namespace ql;

namespace {
constexpr std::uint32_t kTextBufferSize = 128;
constexpr std::uint32_t kNumberBufferSize = 4;
}  // namespace

namespace {

// Opens the key for writing; where it is missing, the keys missing on its
// path are made one at a time below the deepest one there, so that each key
// made is a change of its own, which undo can take back key by key. The key
// is opened first, as it is where a write is made at all: only a key that
// is not there costs the reads that look for the deepest one that is, and a
// key that is missing is not a refused change.
CallOutcome OpenMakingPath(IRegistry& reg, RegKey root, const char* keyPath, RegKeyHolder& key) {
    const long first = key.Open(root, keyPath, kKeyAllAccess);
    if (first == kErrorSuccess) return CallOutcome{StepCall::SetValue, first, {}, {}};
    if (first != kErrorFileNotFound) return CallOutcome{StepCall::OpenFailed, first, {}, keyPath};
    std::vector<std::string> parts;
    for (const char* p = keyPath; *p;) {
        const char* end = std::strchr(p, '\\');
        if (!end) end = p + std::strlen(p);
        if (end > p) parts.emplace_back(p, end);
        p = *end ? end + 1 : end;
    }
    auto prefix = [&](std::size_t n) {
        std::string path;
        for (std::size_t i = 0; i < n; ++i) path += (i ? "\\" : "") + parts[i];
        return path;
    };
    std::size_t there = parts.empty() ? 0 : parts.size() - 1;
    for (; there > 0; --there) {
        RegKeyHolder probe(reg);
        if (probe.Open(root, prefix(there).c_str(), kKeyRead) == kErrorSuccess) break;
    }
    RegKeyHolder parent(reg);
    if (there > 0) {
        const long code = parent.Open(root, prefix(there).c_str(), kKeyCreateSubKey);
        if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code, {}, prefix(there)};
    }
    CallOutcome made{StepCall::SetValue, kErrorSuccess, {}, {}};
    for (std::size_t i = there; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        RegKeyHolder next(reg);
        const long code =
            next.Create(parent.IsOpen() ? parent.Get() : root, parts[i].c_str(), last ? kKeyAllAccess : kKeyCreateSubKey);
        made.keys.push_back(prefix(i + 1));
        if (code != kErrorSuccess) {
            made.call = StepCall::CreateKeys;
            made.code = code;
            return made;
        }
        if (last) {
            key = std::move(next);
        } else {
            parent = std::move(next);
        }
    }
    return made;
}

}  // namespace

CallOutcome ql::WriteValueAt(RegKey root, const char* keyPath, const char* valueName, const void* data,
                             std::uint32_t type, std::uint32_t size, bool createKeys) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    CallOutcome out;
    if (createKeys) {
        out = OpenMakingPath(reg, root, keyPath, key);
        if (out.code != kErrorSuccess) return out;
    } else {
        const long code = key.Open(root, keyPath, kKeyAllAccess);
        if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code, {}, keyPath};
    }
    out.call = StepCall::SetValue;
    out.code = reg.SetValue(key.Get(), valueName, type, data, size);
    return out;
}

bool CTweakEngine::SetRegistryValue(RegKey root, const char* keyPath, const char* valueName,
                                    const void* data, std::uint32_t type, std::uint32_t size) {
    WriteValueAt(root, keyPath, valueName, data, type, size);
    // Neither a missing key nor a refused write is reported; the next status
    // query shows it.
    return true;
}

RegStatus CTweakEngine::CompareRegistryValue(RegKey root, const char* keyPath,
                                             const char* valueName, std::uint32_t kind,
                                             std::uint32_t expectedNumber,
                                             const char* expectedText) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    if (key.Open(root, keyPath, kKeyRead) != kErrorSuccess) return RegStatus::Missing;

    if (kind == kRegSz || kind == kRegBinary) {
        char buffer[kTextBufferSize];
        std::uint32_t size = kTextBufferSize;
        if (reg.QueryValue(key.Get(), valueName, nullptr, buffer, &size) != kErrorSuccess) {
            return RegStatus::Missing;
        }
        if (expectedText == nullptr) return RegStatus::Differs;  // presence test
        if (size > kTextBufferSize) size = kTextBufferSize;
        const void* zero = std::memchr(buffer, 0, size);
        const std::size_t length =
            zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : size;
        const std::size_t expectedLength = std::strlen(expectedText);
        return (length == expectedLength && std::memcmp(buffer, expectedText, length) == 0)
                   ? RegStatus::Matches
                   : RegStatus::Differs;
    }
    if (kind == kRegDword) {
        // A value shorter than four bytes fills only the low-order bytes.
        unsigned char bytes[kNumberBufferSize] = {0, 0, 0, 0};
        std::uint32_t size = kNumberBufferSize;
        if (reg.QueryValue(key.Get(), valueName, nullptr, bytes, &size) != kErrorSuccess) {
            return RegStatus::Missing;
        }
        const std::uint32_t number = static_cast<std::uint32_t>(bytes[0]) |
                                     (static_cast<std::uint32_t>(bytes[1]) << 8) |
                                     (static_cast<std::uint32_t>(bytes[2]) << 16) |
                                     (static_cast<std::uint32_t>(bytes[3]) << 24);
        return number == expectedNumber ? RegStatus::Matches : RegStatus::Differs;
    }
    return RegStatus::Differs;
}

CallOutcome ql::DeleteKeyAt(RegKey root, const char* parentPath, const char* subkey) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    const long code = key.Open(root, parentPath, kKeyAllAccess);
    if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code, {}, parentPath};
    return CallOutcome{StepCall::DeleteKey, reg.DeleteKey(key.Get(), subkey), {}, {}};
}

bool CTweakEngine::DeleteRegistryKey(RegKey root, const char* parentPath, const char* subkey) {
    return DeleteKeyAt(root, parentPath, subkey).code == kErrorSuccess;
}

CallOutcome ql::DeleteValueAt(RegKey root, const char* keyPath, const char* valueName) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    const long code = key.Open(root, keyPath, kKeyAllAccess);
    if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code, {}, keyPath};
    return CallOutcome{StepCall::DeleteValue, reg.DeleteValue(key.Get(), valueName), {}, {}};
}

bool CTweakEngine::DeleteRegistryValue(RegKey root, const char* keyPath, const char* valueName) {
    return DeleteValueAt(root, keyPath, valueName).code == kErrorSuccess;
}

CallOutcome ql::MakeKeyChain(RegKey root, const char* path, const char* const* names) {
    IRegistry& reg = Registry();
    std::vector<RegKeyHolder> opened;
    opened.emplace_back(reg);
    const long open = opened.back().Open(root, path, kKeyAllAccess);
    if (open != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, open, {}, path};
    CallOutcome out{StepCall::CreateKeys, kErrorSuccess, {}, {}};
    std::string at = path;
    for (const char* const* name = names; name && *name; ++name) {
        RegKeyHolder next(reg);
        out.code = next.Create(opened.back().Get(), *name, kKeyCreateSubKey);
        at += std::string("\\") + *name;
        out.keys.push_back(at);
        if (out.code != kErrorSuccess) break;
        opened.push_back(std::move(next));
    }
    // Closed innermost first.
    while (!opened.empty()) opened.pop_back();
    return out;
}

void CTweakEngine::CreateKeyChain(RegKey root, const char* path, const char* const* names) {
    MakeKeyChain(root, path, names);
}
