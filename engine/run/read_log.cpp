#include "engine/run/read_log.h"

#include "platform/forwarding.h"
#include "platform/names.h"

namespace qlcli {

namespace {

// A root in any view: the view is part of the place.
bool IsRoot(ql::RegKey k) { return ql::IsRoot(k); }

std::string Join(const std::string& a, const char* b) {
    std::string joined = a;
    for (const std::string& part : ql::SplitKeyPath(b ? b : "")) joined += joined.empty() ? part : "\\" + part;
    return joined;
}

}  // namespace

class ReadLog::Registry : public ql::ForwardingRegistry {
public:
    Registry(ql::IRegistry& inner, ReadLog& log) : ql::ForwardingRegistry(inner), m_log(log) {}

protected:
    void Before(const ql::RegistryCall& c) override {
        using Op = ql::RegistryCall::Op;
        ReadPlace p;
        if (c.op == Op::Query && PlaceOf(c.key, &p)) {
            p.name = c.name ? c.name : "";
            m_log.Note(p);
        } else if (c.op == Op::Close) {
            m_open.erase(c.key);
        }
    }
    void After(const ql::RegistryCall& c) override {
        ReadPlace p;
        if (c.op != ql::RegistryCall::Op::Open || !PlaceOf(c.key, &p)) return;
        p.key = Join(p.key, c.name);
        if (c.result == ql::kErrorSuccess) {
            m_open[*c.out] = p;
        } else {
            p.kind = ReadPlace::Kind::MissingKey;
            m_log.Note(p);
        }
    }

private:
    bool PlaceOf(ql::RegKey key, ReadPlace* p) const {
        if (IsRoot(key)) {
            p->root = key;
            return true;
        }
        auto it = m_open.find(key);
        if (it == m_open.end()) return false;
        *p = it->second;
        return true;
    }

    ReadLog& m_log;
    std::map<ql::RegKey, ReadPlace> m_open;
};

class ReadLog::Services : public ql::ForwardingServices {
public:
    Services(ql::IServiceControl& inner, ReadLog& log) : ql::ForwardingServices(inner), m_log(log) {}

protected:
    void Before(const ql::ServiceCall& c) override {
        if (c.op != ql::ServiceCall::Op::OpenService) return;
        ReadPlace p;
        p.kind = ReadPlace::Kind::Service;
        p.name = c.name ? c.name : "";
        m_log.Note(p);
    }

private:
    ReadLog& m_log;
};

class ReadLog::System : public ql::ForwardingSystem {
public:
    System(ql::ISystem& inner, ReadLog& log) : ql::ForwardingSystem(inner), m_log(log) {}
    bool QueryVersion(ql::OsVersion* out) override {
        ReadPlace p;
        p.kind = ReadPlace::Kind::Version;
        m_log.Note(p);
        return Inner().QueryVersion(out);
    }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid, std::uint32_t* sidSize,
                       char* domain, std::uint32_t* domainSize) override {
        ReadPlace p;
        p.kind = ReadPlace::Kind::Account;
        p.name = accountName ? accountName : "";
        m_log.Note(p);
        return Inner().LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }

private:
    ReadLog& m_log;
};

ReadLog::ReadLog(const ql::Platform& inner)
    : m_registry(std::make_unique<Registry>(*inner.registry, *this)),
      m_services(std::make_unique<Services>(*inner.services, *this)),
      m_system(std::make_unique<System>(*inner.system, *this)),
      m_platform{m_registry.get(), m_services.get(), m_system.get(), inner.prompts} {}

ReadLog::~ReadLog() = default;

void ReadLog::Note(ReadPlace p) {
    for (const ReadPlace& have : m_places) {
        if (have.kind == p.kind && have.root == p.root && ql::SameName(have.key, p.key) &&
            ql::SameName(have.name, p.name)) {
            return;
        }
    }
    m_places.push_back(std::move(p));
}

}  // namespace qlcli
