// Recording wrappers around the in-memory registry and service manager: every
// call the engine makes, in order, with the key or service it concerned. A
// fault-injection test runs an operation once through them to learn which
// calls there are to fail, and on which keys, values and services.
#pragma once
#include <cctype>
#include <map>
#include <string>
#include <vector>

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

class RecordingRegistry : public ql::IRegistry {
public:
    using Op = ql::MemoryRegistry::Op;
    explicit RecordingRegistry(ql::MemoryRegistry& inner) : m_inner(inner) {}

    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access,
                 ql::RegKey* out) override {
        const Where w = Below(parent, path);
        Record(Op::Open, w, "");
        const long r = m_inner.OpenKey(parent, path, access, out);
        if (r == ql::kErrorSuccess) m_keys[*out] = w;
        return r;
    }
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access,
                   ql::RegKey* out) override {
        const Where w = Below(parent, name);
        Record(Op::Create, w, "");
        const long r = m_inner.CreateKey(parent, name, access, out);
        if (r == ql::kErrorSuccess) m_keys[*out] = w;
        return r;
    }
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override {
        Record(Op::Set, Of(key), name);
        return m_inner.SetValue(key, name, type, data, size);
    }
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override {
        Record(Op::Query, Of(key), name);
        return m_inner.QueryValue(key, name, type, data, size);
    }
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override {
        Record(Op::Enum, Of(key), "");
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    }
    long DeleteKey(ql::RegKey parent, const char* subkey) override {
        Record(Op::DeleteKey, Of(parent), subkey);
        return m_inner.DeleteKey(parent, subkey);
    }
    long DeleteValue(ql::RegKey key, const char* name) override {
        Record(Op::DeleteValue, Of(key), name);
        return m_inner.DeleteValue(key, name);
    }
    long CloseKey(ql::RegKey key) override {
        Record(Op::Close, Of(key), "");
        m_keys.erase(key);
        return m_inner.CloseKey(key);
    }

    const std::vector<RegCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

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

    ql::MemoryRegistry& m_inner;
    std::map<ql::RegKey, Where> m_keys;
    std::vector<RegCall> m_calls;
};

struct SvcCall {
    ql::MemoryServices::Op op;
    std::string service;  // empty for the manager's own calls
};

class RecordingServices : public ql::IServiceControl {
public:
    using Op = ql::MemoryServices::Op;
    explicit RecordingServices(ql::MemoryServices& inner) : m_inner(inner) {}

    ql::ScHandle OpenManager(const char* machine, const char* database,
                             std::uint32_t access) override {
        Record(Op::OpenManager, "");
        return m_inner.OpenManager(machine, database, access);
    }
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name,
                                  std::uint32_t access) override {
        Record(Op::OpenService, name ? name : "");
        const ql::ScHandle h = m_inner.OpenNamedService(manager, name, access);
        if (h != 0) m_names[h] = name ? name : "";
        return h;
    }
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override {
        Record(Op::Start, NameOf(service));
        return m_inner.StartNamed(service, argc, argv);
    }
    bool ControlService(ql::ScHandle service, std::uint32_t control,
                        ql::ServiceStatus* status) override {
        Record(Op::Control, NameOf(service));
        return m_inner.ControlService(service, control, status);
    }
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override {
        Record(Op::Query, NameOf(service));
        return m_inner.QueryConfig(service, buffer, bufferSize, needed);
    }
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                      const char* startName, const char* password,
                      const char* displayName) override {
        Record(Op::Change, NameOf(service));
        return m_inner.ChangeConfig(service, serviceType, startType, errorControl, binaryPath,
                                    loadOrderGroup, tagId, dependencies, startName, password,
                                    displayName);
    }
    bool CloseHandle(ql::ScHandle handle) override {
        Record(Op::Close, NameOf(handle));
        m_names.erase(handle);
        return m_inner.CloseHandle(handle);
    }

    const std::vector<SvcCall>& Calls() const { return m_calls; }
    void Clear() { m_calls.clear(); }

private:
    std::string NameOf(ql::ScHandle h) const {
        auto it = m_names.find(h);
        return it == m_names.end() ? std::string() : it->second;
    }
    void Record(Op op, const std::string& service) { m_calls.push_back(SvcCall{op, service}); }

    ql::MemoryServices& m_inner;
    std::map<ql::ScHandle, std::string> m_names;
    std::vector<SvcCall> m_calls;
};

}  // namespace qltest
