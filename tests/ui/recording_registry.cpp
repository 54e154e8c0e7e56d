#include "tests/ui/recording_registry.h"

#include <cstdio>

namespace qltest {

namespace {
std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(v));
    return buf;
}
std::string Root(ql::RegKey k) {
    if (k == ql::kLocalMachine) return "HKLM\\";
    if (k == ql::kCurrentUser) return "HKCU\\";
    return "";
}
}  // namespace

long RecordingRegistry::OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                                ql::RegKey* out) {
    const long r = m_inner.OpenKey(parent, path, access, out);
    if (r == 0) ++openKeys;
    calls.push_back("open " + Root(parent) + path + " " + Hex(access) + " -> " +
                    std::to_string(r));
    return r;
}

long RecordingRegistry::CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                                  ql::RegKey* out) {
    const long r = m_inner.CreateKey(parent, name, access, out);
    if (r == 0) ++openKeys;
    calls.push_back("create " + Root(parent) + name + " " + Hex(access) + " -> " +
                    std::to_string(r));
    return r;
}

long RecordingRegistry::SetValue(ql::RegKey key, const char* name, std::uint32_t type,
                                 const void* data, std::uint32_t size) {
    calls.push_back("set " + std::string(name) + " " + std::to_string(type) + " " +
                    std::to_string(size));
    return m_inner.SetValue(key, name, type, data, size);
}

long RecordingRegistry::QueryValue(ql::RegKey key, const char* name, std::uint32_t* type,
                                   void* data, std::uint32_t* size) {
    calls.push_back("query " + std::string(name));
    return m_inner.QueryValue(key, name, type, data, size);
}

long RecordingRegistry::EnumValue(ql::RegKey key, std::uint32_t index, char* name,
                                  std::uint32_t* nameSize, std::uint32_t* type, void* data,
                                  std::uint32_t* dataSize) {
    std::string line = "enum " + std::to_string(index) + " " +
                       (nameSize ? std::to_string(*nameSize) : "-") + " " +
                       (dataSize ? std::to_string(*dataSize) : "-");
    const long r = m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    calls.push_back(line + " -> " + std::to_string(r));
    return r;
}

long RecordingRegistry::DeleteKey(ql::RegKey parent, const char* subkey) {
    calls.push_back("deletekey " + std::string(subkey));
    return m_inner.DeleteKey(parent, subkey);
}

long RecordingRegistry::DeleteValue(ql::RegKey key, const char* name) {
    calls.push_back("deletevalue " + std::string(name));
    return m_inner.DeleteValue(key, name);
}

long RecordingRegistry::CloseKey(ql::RegKey key) {
    --openKeys;
    calls.push_back("close");
    return m_inner.CloseKey(key);
}

}  // namespace qltest
