// Forwarders that note, in one shared log and in the order they happen,
// which registry values, services, accounts and version queries the dialog
// reads, so that a test can check the order of the status refresh.
#pragma once
#include <string>
#include <vector>

#include "tests/support/forwarding.h"
#include "platform/platform.h"

namespace qltest {

class SharedLogRegistry : public qltest::ForwardingRegistry {
public:
    SharedLogRegistry(ql::IRegistry& real, std::vector<std::string>& log)
        : qltest::ForwardingRegistry(real), m_log(log) {}

protected:
    void Before(const qltest::RegistryCall& c) override {
        using Op = qltest::RegistryCall::Op;
        const std::string name = c.name ? c.name : "";
        switch (c.op) {
            case Op::Open: m_log.push_back("open " + name); break;
            case Op::Create: m_log.push_back("create " + name); break;
            case Op::Set: m_log.push_back("set " + name); break;
            case Op::Query: m_log.push_back("value " + name); break;
            case Op::DeleteKey: m_log.push_back("delete key " + name); break;
            case Op::DeleteValue: m_log.push_back("delete " + name); break;
            case Op::Enum:
            case Op::Close: break;
        }
    }

private:
    std::vector<std::string>& m_log;
};

class SharedLogServices : public qltest::ForwardingServices {
public:
    SharedLogServices(ql::IServiceControl& real, std::vector<std::string>& log)
        : qltest::ForwardingServices(real), m_log(log) {}

protected:
    void Before(const qltest::ServiceCall& c) override {
        using Op = qltest::ServiceCall::Op;
        switch (c.op) {
            case Op::OpenService: m_log.push_back(std::string("service ") + c.name); break;
            case Op::Start: m_log.push_back("start service"); break;
            case Op::Control: m_log.push_back("control service"); break;
            case Op::ChangeConfig: m_log.push_back("change service"); break;
            case Op::OpenManager:
            case Op::QueryConfig:
            case Op::Close: break;
        }
    }

private:
    std::vector<std::string>& m_log;
};

class RecordingSystem : public ql::ISystem {
public:
    RecordingSystem(ql::ISystem& real, std::vector<std::string>& log) : m_real(real), m_log(log) {}
    bool StartProgram(const ql::StartRecord& record) override {
        m_log.push_back(std::string("program ") + (record.lpFile ? record.lpFile : ""));
        return m_real.StartProgram(record);
    }
    void Sleep(std::uint32_t ms) override {
        m_log.push_back("sleep " + std::to_string(ms));
        m_real.Sleep(ms);
    }
    bool QueryVersion(ql::OsVersion* out) override {
        m_log.push_back("version");
        return m_real.QueryVersion(out);
    }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                       std::uint32_t* sidSize, char* domain, std::uint32_t* domainSize) override {
        m_log.push_back(std::string("account ") + accountName);
        return m_real.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                            const char* parameters, const char* directory, int show) override {
        return m_real.ShellOpen(owner, verb, file, parameters, directory, show);
    }
    void MessageBeep(std::uint32_t type) override { m_real.MessageBeep(type); }
    bool SystemFolder(char* buffer, std::uint32_t size) override {
        return m_real.SystemFolder(buffer, size);
    }
    bool OnlyAdministratorsCanChange(const char* path) override { return m_real.OnlyAdministratorsCanChange(path); }

private:
    ql::ISystem& m_real;
    std::vector<std::string>& m_log;
};

// All three, installed over the current platform for the object's lifetime.
struct Recorder {
    std::vector<std::string> log;
    SharedLogRegistry registry{ql::Registry(), log};
    SharedLogServices services{ql::Services(), log};
    RecordingSystem system{ql::System(), log};
    ql::ScopedPlatform scope{ql::Platform{&registry, &services, &system, &ql::Prompts()}};
};

}  // namespace qltest
