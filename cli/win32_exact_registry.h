// The exact registry over the wide calls of ADVAPI32.
#pragma once
#include "cli/exact_registry.h"

namespace qlcli {

class Win32ExactRegistry : public IExactRegistry {
public:
    long KeyState(ql::RegKey root, const std::string& path) override;
    long Read(ql::RegKey root, const std::string& key, const std::string& name, ExactValue* out) override;
    long ReadAll(ql::RegKey root, const std::string& key, std::vector<ExactValue>* out) override;
    long Write(ql::RegKey root, const std::string& key, const ExactValue& value) override;
    long Delete(ql::RegKey root, const std::string& key, const std::string& name) override;
    long CreateKey(ql::RegKey root, const std::string& path) override;
    long DeleteKey(ql::RegKey root, const std::string& path) override;
    Bytes StoredForm(std::uint32_t type, const Bytes& narrowData) override;
};

// UTF-8 <-> the wide strings of the platform.
std::wstring WideFromUtf8(const std::string& utf8);
std::string Utf8FromWide(const std::wstring& wide);

}  // namespace qlcli
