// A registry that forwards to another one and writes down every call, so a
// test can check the order of opens, writes and closes against the real
// registry.
#pragma once
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qltest {

class RecordingRegistry : public ql::IRegistry {
public:
    explicit RecordingRegistry(ql::IRegistry& inner) : m_inner(inner) {}

    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                 ql::RegKey* out) override;
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                   ql::RegKey* out) override;
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(ql::RegKey parent, const char* subkey) override;
    long DeleteValue(ql::RegKey key, const char* name) override;
    long CloseKey(ql::RegKey key) override;

    // "open PATH ACCESS(hex) -> rc", "set NAME TYPE SIZE", "enum INDEX NAMESIZE DATASIZE -> rc",
    // "close", ...
    std::vector<std::string> calls;
    int openKeys = 0;  // opened and not yet closed

private:
    ql::IRegistry& m_inner;
};

}  // namespace qltest
