// Passes every call on to another registry and writes down the key texts
// exactly as the caller gave them, with the access asked for: the in-memory
// store's own log shows the names as the keys were created, so it cannot tell
// whether the engine spells a key as the catalog does.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/support/forwarding.h"

namespace qltest {

class KeyTextRegistry : public qltest::ForwardingRegistry {
public:
    using qltest::ForwardingRegistry::ForwardingRegistry;

    // "open HKLM\SOFTWARE\... f003f", "create HKCU\...\Office 4",
    // "query HKCU\...\Run [MSMSGS] 128", in call order.
    std::vector<std::string> calls;

    // Only the calls that begin with the given word ("open", "set", ...).
    std::vector<std::string> Only(const std::string& word) const {
        std::vector<std::string> out;
        for (const auto& c : calls) {
            if (c.compare(0, word.size() + 1, word + " ") == 0) out.push_back(c);
        }
        return out;
    }

protected:
    void Before(const qltest::RegistryCall& c) override {
        using Op = qltest::RegistryCall::Op;
        const std::string value = std::string(" [") + (c.name ? c.name : "(null)") + "]";
        switch (c.op) {
            case Op::Set: calls.push_back("set " + PathOf(c.key) + value); break;
            case Op::Query:
                calls.push_back("query " + PathOf(c.key) + value + " " +
                                (c.dataSize ? std::to_string(*c.dataSize) : std::string("-")));
                break;
            case Op::Enum: calls.push_back("enum " + PathOf(c.key) + " " + std::to_string(c.index)); break;
            case Op::DeleteKey: calls.push_back("delkey " + Join(c.key, c.name)); break;
            case Op::DeleteValue: calls.push_back("delval " + PathOf(c.key) + value); break;
            case Op::Close: m_paths.erase(c.key); break;
            case Op::Open:
            case Op::Create: break;
        }
    }
    void After(const qltest::RegistryCall& c) override {
        using Op = qltest::RegistryCall::Op;
        if (c.op != Op::Open && c.op != Op::Create) return;
        const std::string where = Join(c.key, c.name);
        calls.push_back((c.op == Op::Open ? "open " : "create ") + where + " " + HexNumber(c.access));
        if (c.result == ql::kErrorSuccess) m_paths[*c.out] = where;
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

    std::map<ql::RegKey, std::string> m_paths;
};

}  // namespace qltest
