// Values read and written whole, as the wide registry calls see them: key
// paths and value names in UTF-8, data as stored (texts in UTF-16LE), so that
// any text survives a backup and its undo byte for byte. The narrow seam
// cannot do that: it turns every character outside the ANSI code page into a
// question mark.
#pragma once
#include <string>
#include <vector>

#include "cli/reg_text.h"

namespace qlcli {

struct ExactValue {
    std::string name;
    std::uint32_t type = 0;
    Bytes data;
};

class IExactRegistry {
public:
    virtual ~IExactRegistry() = default;
    // 0 present, 2 absent, any other code: it cannot be told.
    virtual long KeyState(ql::RegKey root, const std::string& path) = 0;
    // 0 with the value; 2 when the value or its key is absent.
    virtual long Read(ql::RegKey root, const std::string& key, const std::string& name, ExactValue* out) = 0;
    // Every value of the key, in the store's order.
    virtual long ReadAll(ql::RegKey root, const std::string& key, std::vector<ExactValue>* out) = 0;
    virtual long Write(ql::RegKey root, const std::string& key, const ExactValue& value) = 0;
    virtual long Delete(ql::RegKey root, const std::string& key, const std::string& name) = 0;
    // Creates one key below an existing parent (path's last name).
    virtual long CreateKey(ql::RegKey root, const std::string& path) = 0;
    // Deletes a key that has no subkeys.
    virtual long DeleteKey(ql::RegKey root, const std::string& path) = 0;
    // How data that a narrow write stores reads back here (a narrow text
    // becomes UTF-16LE by the system's ANSI code page).
    virtual Bytes StoredForm(std::uint32_t type, const Bytes& narrowData) = 0;
};

// Over the narrow seam, for stores that hold only Windows-1252 text (the
// in-memory registry of the native tests): texts are converted between
// Windows-1252 and UTF-16LE, names between Windows-1252 and UTF-8. A name
// that Windows-1252 cannot hold is refused with ERROR_INVALID_PARAMETER.
class NarrowExactRegistry : public IExactRegistry {
public:
    explicit NarrowExactRegistry(ql::IRegistry& registry) : m_reg(registry) {}
    long KeyState(ql::RegKey root, const std::string& path) override;
    long Read(ql::RegKey root, const std::string& key, const std::string& name, ExactValue* out) override;
    long ReadAll(ql::RegKey root, const std::string& key, std::vector<ExactValue>* out) override;
    long Write(ql::RegKey root, const std::string& key, const ExactValue& value) override;
    long Delete(ql::RegKey root, const std::string& key, const std::string& name) override;
    long CreateKey(ql::RegKey root, const std::string& path) override;
    long DeleteKey(ql::RegKey root, const std::string& path) override;
    Bytes StoredForm(std::uint32_t type, const Bytes& narrowData) override;

private:
    ql::IRegistry& m_reg;
};

// Text types whose data the wide and narrow calls convert.
bool IsTextType(std::uint32_t type);
// UTF-8 <-> UTF-16LE bytes; false for bytes that are not UTF-8.
bool Utf16FromUtf8(const std::string& utf8, Bytes* out);
std::string Utf8FromUtf16(const Bytes& utf16);

}  // namespace qlcli
