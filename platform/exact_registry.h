// The wide, exact operations of the registry seam (platform/registry.h) by
// shorter names: key paths and value names in UTF-8, data as stored (texts
// in UTF-16LE), so that any text survives a backup and its undo byte for
// byte. Each call reaches the view its root asks for.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace ql {

class IExactRegistry {
public:
    explicit IExactRegistry(IRegistry& registry) : m_reg(registry) {}
    virtual ~IExactRegistry() = default;
    IExactRegistry(const IExactRegistry&) = delete;
    IExactRegistry& operator=(const IExactRegistry&) = delete;

    long KeyState(RegKey root, const std::string& path) { return m_reg.KeyState(root, path); }
    long Read(RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
        return m_reg.ReadExact(root, key, name, out);
    }
    long ReadAll(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
        return m_reg.ReadAllExact(root, key, out);
    }
    long Write(RegKey root, const std::string& key, const ExactValue& value) {
        return m_reg.WriteExact(root, key, value);
    }
    long Delete(RegKey root, const std::string& key, const std::string& name) {
        return m_reg.DeleteValueExact(root, key, name);
    }
    long CreateKey(RegKey root, const std::string& path) { return m_reg.CreateKeyPath(root, path); }
    long DeleteKey(RegKey root, const std::string& path) { return m_reg.DeleteKeyPath(root, path); }
    std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) {
        return m_reg.StoredForm(type, narrowData);
    }

private:
    IRegistry& m_reg;
};

// Over a store that holds only Windows-1252 text (the in-memory registry):
// the seam's narrow defaults.
class NarrowExactRegistry : public IExactRegistry {
public:
    using IExactRegistry::IExactRegistry;
};

}  // namespace ql
