#include "engine/run/read_log.h"

#include "engine/run/change_parts.h"
#include "platform/forwarding.h"
#include "base/names.h"

namespace qlcli {

namespace {

// The evidence names a key by its names joined by single backslashes,
// however many the query put between or around them.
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
        KeyPlace k;
        if (c.op == Op::Query && m_open.Find(c.key, &k)) {
            m_log.Note(ReadPlace{ReadPlace::Kind::Value, k.root, k.path, c.name ? c.name : ""});
        } else if (c.op == Op::Close) {
            m_open.Closed(c.key);
        }
    }
    void After(const ql::RegistryCall& c) override {
        KeyPlace k;
        if (c.op != ql::RegistryCall::Op::Open || !m_open.Find(c.key, &k)) return;
        k.path = Join(k.path, c.name);
        if (c.result == ql::kErrorSuccess) {
            m_open.Opened(*c.out, k);
        } else {
            m_log.Note(ReadPlace{ReadPlace::Kind::MissingKey, k.root, k.path, std::string()});
        }
    }

private:
    ReadLog& m_log;
    KeyPlaces m_open;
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
