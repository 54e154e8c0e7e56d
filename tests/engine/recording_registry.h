// Passes every call on to another registry and writes down the key texts
// exactly as the caller gave them, with the access asked for: the in-memory
// store's own log shows the names as the keys were created, so it cannot tell
// whether the engine spells a key as the catalog does.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace engtest {

class RecordingRegistry : public ql::IRegistry {
public:
    explicit RecordingRegistry(ql::IRegistry& inner) : m_inner(inner) {}

    // "open HKLM\SOFTWARE\... f003f", "create HKCU\...\Office 4",
    // "query HKCU\...\Run [MSMSGS] 128", in call order.
    std::vector<std::string> calls;

    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                 ql::RegKey* out) override {
        const long r = m_inner.OpenKey(parent, path, access, out);
        const std::string where = Join(parent, path);
        calls.push_back("open " + where + " " + HexNumber(access));
        if (r == ql::kErrorSuccess) m_paths[*out] = where;
        return r;
    }
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                   ql::RegKey* out) override {
        const long r = m_inner.CreateKey(parent, name, access, out);
        const std::string where = Join(parent, name);
        calls.push_back("create " + where + " " + HexNumber(access));
        if (r == ql::kErrorSuccess) m_paths[*out] = where;
        return r;
    }
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override {
        calls.push_back("set " + PathOf(key) + " [" + (name ? name : "(null)") + "]");
        return m_inner.SetValue(key, name, type, data, size);
    }
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override {
        calls.push_back("query " + PathOf(key) + " [" + (name ? name : "(null)") + "] " +
                        (size ? std::to_string(*size) : std::string("-")));
        return m_inner.QueryValue(key, name, type, data, size);
    }
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override {
        calls.push_back("enum " + PathOf(key) + " " + std::to_string(index));
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    }
    long DeleteKey(ql::RegKey parent, const char* subkey) override {
        calls.push_back("delkey " + Join(parent, subkey));
        return m_inner.DeleteKey(parent, subkey);
    }
    long DeleteValue(ql::RegKey key, const char* name) override {
        calls.push_back("delval " + PathOf(key) + " [" + (name ? name : "(null)") + "]");
        return m_inner.DeleteValue(key, name);
    }
    long CloseKey(ql::RegKey key) override {
        m_paths.erase(key);
        return m_inner.CloseKey(key);
    }

    // Only the calls that begin with the given word ("open", "set", ...).
    std::vector<std::string> Only(const std::string& word) const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.compare(0, word.size() + 1, word + " ") == 0) out.push_back(c);
        }
        return out;
    }

private:
    static std::string HexNumber(std::uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
        return buf;
    }
    std::string PathOf(ql::RegKey key) const {
        switch (key) {
            case ql::kClassesRoot: return "HKCR";
            case ql::kCurrentUser: return "HKCU";
            case ql::kLocalMachine: return "HKLM";
            case ql::kUsers: return "HKU";
        }
        auto it = m_paths.find(key);
        return it == m_paths.end() ? "?" : it->second;
    }
    std::string Join(ql::RegKey parent, const char* rel) const {
        const std::string base = PathOf(parent);
        if (!rel || !*rel) return base;
        return base + "\\" + rel;
    }

    ql::IRegistry& m_inner;
    std::map<ql::RegKey, std::string> m_paths;
};

}  // namespace engtest
