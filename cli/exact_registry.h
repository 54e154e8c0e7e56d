// The companion's names for the wide, exact operations of the registry seam
// (platform/registry.h): key paths and value names in UTF-8, data as stored
// (texts in UTF-16LE), so that any text survives a backup and its undo byte
// for byte. Each call reaches the view its root asks for.
#pragma once
#include <string>
#include <vector>

#include "formats/reg_text.h"
#include "platform/registry.h"
#include "platform/text_forms.h"

namespace qlcli {

using ql::ExactValue;
using ql::IsTextType;
using ql::Utf16FromUtf8;
using ql::Utf8FromUtf16;

class IExactRegistry {
public:
    explicit IExactRegistry(ql::IRegistry& registry) : m_reg(registry) {}
    virtual ~IExactRegistry() = default;
    IExactRegistry(const IExactRegistry&) = delete;
    IExactRegistry& operator=(const IExactRegistry&) = delete;

    long KeyState(ql::RegKey root, const std::string& path) { return m_reg.KeyState(root, path); }
    long Read(ql::RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
        return m_reg.ReadExact(root, key, name, out);
    }
    long ReadAll(ql::RegKey root, const std::string& key, std::vector<ExactValue>* out) {
        return m_reg.ReadAllExact(root, key, out);
    }
    long Write(ql::RegKey root, const std::string& key, const ExactValue& value) {
        return m_reg.WriteExact(root, key, value);
    }
    long Delete(ql::RegKey root, const std::string& key, const std::string& name) {
        return m_reg.DeleteValueExact(root, key, name);
    }
    long CreateKey(ql::RegKey root, const std::string& path) { return m_reg.CreateKeyPath(root, path); }
    long DeleteKey(ql::RegKey root, const std::string& path) { return m_reg.DeleteKeyPath(root, path); }
    Bytes StoredForm(std::uint32_t type, const Bytes& narrowData) { return m_reg.StoredForm(type, narrowData); }

private:
    ql::IRegistry& m_reg;
};

// Over a store that holds only Windows-1252 text (the in-memory registry of
// the native tests): the seam's narrow defaults.
class NarrowExactRegistry : public IExactRegistry {
public:
    using IExactRegistry::IExactRegistry;
};

}  // namespace qlcli
