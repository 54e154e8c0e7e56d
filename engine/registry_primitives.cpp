// The engine's five ways of touching the registry. Every key opened here is
// closed before the call returns (RegKeyHolder), on every path.
#include <cstring>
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

CallOutcome ql::WriteValueAt(RegKey root, const char* keyPath, const char* valueName, const void* data,
                             std::uint32_t type, std::uint32_t size, bool createKeys) {
    IRegistry& reg = Registry();
    RegKeyHolder key(reg);
    long code = key.Open(root, keyPath, kKeyAllAccess);
    if (code != kErrorSuccess && createKeys) code = key.Create(root, keyPath, kKeyAllAccess);
    if (code != kErrorSuccess) return CallOutcome{StepCall::OpenFailed, code};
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
