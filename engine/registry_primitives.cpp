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

// Opens the key for writing; the keys missing on its path are made one at a
// time below the deepest one there, so that each key made is a change of its
// own, which undo can take back key by key. Only reads ask whether a key is
// there: a key that is missing is not a refused change.
CallOutcome OpenMakingPath(IRegistry& reg, RegKey root, const char* keyPath, RegKeyHolder& key) {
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
    std::size_t there = parts.size();
    for (; there > 0; --there) {
        RegKeyHolder probe(reg);
        if (probe.Open(root, prefix(there).c_str(), kKeyRead) == kErrorSuccess) break;
    }
    if (there == parts.size()) {
        const long code = key.Open(root, keyPath, kKeyAllAccess);
        return CallOutcome{code == kErrorSuccess ? StepCall::SetValue : StepCall::OpenFailed, code};
    }
    RegKeyHolder parent(reg);
    if (there > 0) {
        const long code = parent.Open(root, prefix(there).c_str(), kKeyCreateSubKey);
        if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code};
    }
    for (std::size_t i = there; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        RegKeyHolder made(reg);
        const long code =
            made.Create(parent.IsOpen() ? parent.Get() : root, parts[i].c_str(), last ? kKeyAllAccess : kKeyCreateSubKey);
        if (code != kErrorSuccess) return CallOutcome{StepCall::CreateKeys, code};
        if (last) {
            key = std::move(made);
        } else {
            parent = std::move(made);
        }
    }
    return CallOutcome{StepCall::SetValue, kErrorSuccess};
}

}  // namespace

CallOutcome ql::WriteValueAt(RegKey root, const char* keyPath, const char* valueName, const void* data,
                             std::uint32_t type, std::uint32_t size, bool createKeys) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    if (createKeys) {
        const CallOutcome opened = OpenMakingPath(reg, root, keyPath, key);
        if (opened.code != kErrorSuccess) return opened;
    } else {
        const long code = key.Open(root, keyPath, kKeyAllAccess);
        if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code};
    }
    return CallOutcome{StepCall::SetValue, reg.SetValue(key.Get(), valueName, type, data, size)};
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
    if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code};
    return CallOutcome{StepCall::DeleteKey, reg.DeleteKey(key.Get(), subkey)};
}

bool CTweakEngine::DeleteRegistryKey(RegKey root, const char* parentPath, const char* subkey) {
    return DeleteKeyAt(root, parentPath, subkey).code == kErrorSuccess;
}

CallOutcome ql::DeleteValueAt(RegKey root, const char* keyPath, const char* valueName) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    const long code = key.Open(root, keyPath, kKeyAllAccess);
    if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code};
    return CallOutcome{StepCall::DeleteValue, reg.DeleteValue(key.Get(), valueName)};
}

bool CTweakEngine::DeleteRegistryValue(RegKey root, const char* keyPath, const char* valueName) {
    return DeleteValueAt(root, keyPath, valueName).code == kErrorSuccess;
}

CallOutcome ql::MakeKeyChain(RegKey root, const char* path, const char* const* names) {
    IRegistry& reg = Registry();
    std::vector<RegKeyHolder> opened;
    opened.emplace_back(reg);
    const long open = opened.back().Open(root, path, kKeyAllAccess);
    if (open != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, open};
    long code = kErrorSuccess;
    for (const char* const* name = names; name && *name; ++name) {
        RegKeyHolder next(reg);
        code = next.Create(opened.back().Get(), *name, kKeyCreateSubKey);
        if (code != kErrorSuccess) break;
        opened.push_back(std::move(next));
    }
    // Closed innermost first.
    while (!opened.empty()) opened.pop_back();
    return CallOutcome{StepCall::CreateKeys, code};
}

void CTweakEngine::CreateKeyChain(RegKey root, const char* path, const char* const* names) {
    MakeKeyChain(root, path, names);
}
