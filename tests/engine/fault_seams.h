// Recording wrappers around the in-memory registry and service manager: every
// call the engine makes, in order, with the key or service it concerned. A
// fault-injection test runs an operation once through them to learn which
// calls there are to fail, and on which keys, values and services.
#pragma once
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "tests/support/forwarding.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_services.h"

namespace qltest {

inline std::string LowerText(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct RegCall {
    ql::MemoryRegistry::Op op;
    ql::RegKey root;
    std::string path;  // the key concerned, relative to root, as the engine spelt it
    std::string name;  // value name for Set, Query, DeleteValue; subkey for DeleteKey
};

class FaultSiteRegistry : public qltest::ForwardingRegistry {
public:
    using Op = ql::MemoryRegistry::Op;
    explicit FaultSiteRegistry(ql::MemoryRegistry& inner) : qltest::ForwardingRegistry(inner) {}

    const std::vector<RegCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

protected:
    void Before(const qltest::RegistryCall& c) override {
        using C = qltest::RegistryCall::Op;
        switch (c.op) {
            case C::Open: Record(Op::Open, Below(c.key, c.name), ""); break;
            case C::Create: Record(Op::Create, Below(c.key, c.name), ""); break;
            case C::Set: Record(Op::Set, Of(c.key), c.name); break;
            case C::Query: Record(Op::Query, Of(c.key), c.name); break;
            case C::Enum: Record(Op::Enum, Of(c.key), ""); break;
            case C::DeleteKey: Record(Op::DeleteKey, Of(c.key), c.name); break;
            case C::DeleteValue: Record(Op::DeleteValue, Of(c.key), c.name); break;
            case C::Close:
                Record(Op::Close, Of(c.key), "");
                m_keys.erase(c.key);
                break;
        }
    }
    void After(const qltest::RegistryCall& c) override {
        using C = qltest::RegistryCall::Op;
        if ((c.op == C::Open || c.op == C::Create) && c.result == ql::kErrorSuccess) {
            m_keys[*c.out] = Below(c.key, c.name);
        }
    }

private:
    struct Where {
        ql::RegKey root;
        std::string path;
    };
    Where Of(ql::RegKey key) const {
        auto it = m_keys.find(key);
        if (it != m_keys.end()) return it->second;
        return Where{key, ""};  // a root, or a handle nobody opened
    }
    Where Below(ql::RegKey parent, const char* sub) const {
        Where w = Of(parent);
        const std::string s = sub ? sub : "";
        if (!s.empty()) w.path = w.path.empty() ? s : w.path + "\\" + s;
        return w;
    }
    void Record(Op op, const Where& w, const char* name) {
        m_calls.push_back(RegCall{op, w.root, w.path, name ? name : ""});
    }

    std::map<ql::RegKey, Where> m_keys;
    std::vector<RegCall> m_calls;
};

struct SvcCall {
    ql::MemoryServices::Op op;
    std::string service;  // empty for the manager's own calls
};

class FaultSiteServices : public qltest::ForwardingServices {
public:
    using Op = ql::MemoryServices::Op;
    explicit FaultSiteServices(ql::MemoryServices& inner) : qltest::ForwardingServices(inner) {}

    const std::vector<SvcCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

protected:
    void Before(const qltest::ServiceCall& c) override {
        using C = qltest::ServiceCall::Op;
        switch (c.op) {
            case C::OpenManager: Record(Op::OpenManager, ""); break;
            case C::OpenService: Record(Op::OpenService, c.name ? c.name : ""); break;
            case C::Start: Record(Op::Start, NameOf(c.handle)); break;
            case C::Control: Record(Op::Control, NameOf(c.handle)); break;
            case C::QueryConfig: Record(Op::Query, NameOf(c.handle)); break;
            case C::ChangeConfig: Record(Op::Change, NameOf(c.handle)); break;
            case C::Close:
                Record(Op::Close, NameOf(c.handle));
                m_names.erase(c.handle);
                break;
        }
    }
    void After(const qltest::ServiceCall& c) override {
        if (c.op == qltest::ServiceCall::Op::OpenService && c.result != 0) {
            m_names[c.result] = c.name ? c.name : "";
        }
    }

private:
    std::string NameOf(ql::ScHandle h) const {
        auto it = m_names.find(h);
        return it == m_names.end() ? std::string() : it->second;
    }
    void Record(Op op, const std::string& service) { m_calls.push_back(SvcCall{op, service}); }

    std::map<ql::ScHandle, std::string> m_names;
    std::vector<SvcCall> m_calls;
};

}  // namespace qltest
