// Forwarders that note, in one shared log and in the order they happen,
// which registry values, services, accounts and version queries the dialog
// reads, so that a test can check the order of the status refresh.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qltest {

class RecordingRegistry : public ql::IRegistry {
public:
    RecordingRegistry(ql::IRegistry& real, std::vector<std::string>& log) : m_real(real), m_log(log) {}
    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) override {
        m_log.push_back(std::string("open ") + path);
        return m_real.OpenKey(parent, path, access, out);
    }
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access, ql::RegKey* out) override {
        m_log.push_back(std::string("create ") + name);
        return m_real.CreateKey(parent, name, access, out);
    }
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override {
        m_log.push_back(std::string("set ") + name);
        return m_real.SetValue(key, name, type, data, size);
    }
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override {
        m_log.push_back(std::string("value ") + (name ? name : ""));
        return m_real.QueryValue(key, name, type, data, size);
    }
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override {
        return m_real.EnumValue(key, index, name, nameSize, type, data, dataSize);
    }
    long DeleteKey(ql::RegKey parent, const char* subkey) override {
        m_log.push_back(std::string("delete key ") + subkey);
        return m_real.DeleteKey(parent, subkey);
    }
    long DeleteValue(ql::RegKey key, const char* name) override {
        m_log.push_back(std::string("delete ") + name);
        return m_real.DeleteValue(key, name);
    }
    long CloseKey(ql::RegKey key) override { return m_real.CloseKey(key); }

private:
    ql::IRegistry& m_real;
    std::vector<std::string>& m_log;
};

class RecordingServices : public ql::IServiceControl {
public:
    RecordingServices(ql::IServiceControl& real, std::vector<std::string>& log)
        : m_real(real), m_log(log) {}
    ql::ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override {
        return m_real.OpenManager(machine, database, access);
    }
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override {
        m_log.push_back(std::string("service ") + name);
        return m_real.OpenNamedService(manager, name, access);
    }
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override {
        m_log.push_back("start service");
        return m_real.StartNamed(service, argc, argv);
    }
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override {
        m_log.push_back("control service");
        return m_real.ControlService(service, control, status);
    }
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override {
        return m_real.QueryConfig(service, buffer, bufferSize, needed);
    }
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                      std::uint32_t* tagId, const char* dependencies, const char* startName,
                      const char* password, const char* displayName) override {
        m_log.push_back("change service");
        return m_real.ChangeConfig(service, serviceType, startType, errorControl, binaryPath,
                                   loadOrderGroup, tagId, dependencies, startName, password,
                                   displayName);
    }
    bool CloseHandle(ql::ScHandle handle) override { return m_real.CloseHandle(handle); }

private:
    ql::IServiceControl& m_real;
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

private:
    ql::ISystem& m_real;
    std::vector<std::string>& m_log;
};

// All three, installed over the current platform for the object's lifetime.
struct Recorder {
    std::vector<std::string> log;
    RecordingRegistry registry{ql::Registry(), log};
    RecordingServices services{ql::Services(), log};
    RecordingSystem system{ql::System(), log};
    ql::ScopedPlatform scope{ql::Platform{&registry, &services, &system, &ql::Prompts()}};
};

}  // namespace qltest
