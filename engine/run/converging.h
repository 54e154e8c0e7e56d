// The companion's convergence: decorators over the platform seams that make
// a changing call only where it would change something. Before each call
// they read its place (through `reads`, which shares the handles of
// `below`), ask IsAlreadySo, and where the answer is yes leave the call out,
// answer the engine as the system would and hand the left-out call to the
// sink. Everything else goes on to `below` unchanged: the dry run for plan
// and check, the recording decorators over the system for apply, restore
// and undo. quietlynx.exe and the dialog never run through these.
//
// A key opened for changing that does not exist opens here as a stand-in:
// deleting a value or a key below it is already so; a write or a create
// through it makes the open the engine asked for after all, so that the
// layer below answers (and records) it as it always would.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/companion_names.h"
#include "base/change_record.h"
#include "platform/platform.h"

namespace qlcli {

using AlreadySink = std::function<void(ql::RecordedChange)>;

class ConvergingRegistry : public ql::IRegistry {
public:
    ConvergingRegistry(ql::IRegistry& below, ql::IRegistry& reads, AlreadySink sink)
        : m_below(below), m_reads(reads), m_sink(std::move(sink)) {}
    ~ConvergingRegistry() override = default;

    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) override;
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access, ql::RegKey* out) override;
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(ql::RegKey parent, const char* subkey) override;
    long DeleteValue(ql::RegKey key, const char* name) override;
    long CloseKey(ql::RegKey key) override;

    long KeyState(ql::RegKey root, const std::string& path) override;
    long ReadExact(ql::RegKey root, const std::string& key, const std::string& name, ql::ExactValue* out) override;
    long ReadAllExact(ql::RegKey root, const std::string& key, std::vector<ql::ExactValue>* out) override;
    long WriteExact(ql::RegKey root, const std::string& key, const ql::ExactValue& value) override;
    long DeleteValueExact(ql::RegKey root, const std::string& key, const std::string& name) override;
    long CreateKeyPath(ql::RegKey root, const std::string& path) override;
    long DeleteKeyPath(ql::RegKey root, const std::string& path) override;
    std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) override;
    bool TwoViews() override { return m_below.TwoViews(); }

private:
    struct Place {
        ql::RegKey root = 0;
        std::string path;
    };
    // A key opened for changing that is not there.
    struct StandIn {
        Place place;
        ql::RegKey parent = 0;
        std::string path;
        std::uint32_t access = 0;
    };
    Place PlaceOf(ql::RegKey key) const;
    ql::RecordedChange Change(ql::ChangeKind kind, const Place& p) const;
    // 0 the key is there, else the code a read-open gives.
    long Probe(ql::RegKey parent, const char* path, std::uint32_t access);
    // The open a stand-in put off, made now through the layer below.
    long OpenPutOff(const StandIn& s, ql::RegKey* out);
    // The value now: kErrorSuccess with type and bytes, or the read's code.
    long ReadValue(ql::RegKey key, const char* name, std::uint32_t* type, std::vector<std::uint8_t>* data);
    void Left(ql::RecordedChange c) {
        if (m_sink) m_sink(std::move(c));
    }

    ql::IRegistry& m_below;
    ql::IRegistry& m_reads;
    AlreadySink m_sink;
    std::map<ql::RegKey, Place> m_places;
    std::map<ql::RegKey, StandIn> m_standIns;
    ql::RegKey m_nextStandIn = 0x7FFF0000u;
};

class ConvergingServices : public ql::IServiceControl {
public:
    ConvergingServices(ql::IServiceControl& below, ql::IServiceControl& reads, IProbe& probe, AlreadySink sink)
        : m_below(below), m_reads(reads), m_probe(probe), m_sink(std::move(sink)) {}

    ql::ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override {
        return m_below.OpenManager(machine, database, access);
    }
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override;
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override {
        return m_below.QueryConfig(service, buffer, bufferSize, needed);
    }
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                      std::uint32_t* tagId, const char* dependencies, const char* startName,
                      const char* password, const char* displayName) override;
    bool CloseHandle(ql::ScHandle handle) override;

private:
    std::string NameOf(ql::ScHandle h) const;
    void Left(ql::RecordedChange c) {
        if (m_sink) m_sink(std::move(c));
    }

    ql::IServiceControl& m_below;
    ql::IServiceControl& m_reads;
    IProbe& m_probe;
    AlreadySink m_sink;
    std::map<ql::ScHandle, std::string> m_names;
};

// Program steps (and the wait after the Messenger removal) run only while
// the tweak they belong to is not in effect; needed() says so.
class ConvergingSystem : public ql::ISystem {
public:
    ConvergingSystem(ql::ISystem& below, std::function<bool()> needed, AlreadySink sink)
        : m_below(below), m_needed(std::move(needed)), m_sink(std::move(sink)) {}

    bool StartProgram(const ql::StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool QueryVersion(ql::OsVersion* out) override { return m_below.QueryVersion(out); }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid, std::uint32_t* sidSize,
                       char* domain, std::uint32_t* domainSize) override {
        return m_below.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file, const char* parameters,
                            const char* directory, int show) override {
        return m_below.ShellOpen(owner, verb, file, parameters, directory, show);
    }
    void MessageBeep(std::uint32_t type) override { m_below.MessageBeep(type); }
    bool SystemFolder(char* buffer, std::uint32_t size) override { return m_below.SystemFolder(buffer, size); }

private:
    ql::ISystem& m_below;
    std::function<bool()> m_needed;
    AlreadySink m_sink;
    int m_programNeeded = -1;  // the last program step's decision, -1 none since the last wait
};

// The three over a platform, with its prompts. reads shares below's handles
// and answers without recording anything.
class ConvergingPlatform {
public:
    ConvergingPlatform(const ql::Platform& below, const ql::Platform& reads, IProbe& probe,
                       std::function<bool()> programNeeded, AlreadySink sink)
        : m_registry(*below.registry, *reads.registry, sink),
          m_services(*below.services, *reads.services, probe, sink),
          m_system(*below.system, std::move(programNeeded), sink),
          m_platform{&m_registry, &m_services, &m_system, below.prompts} {}
    const ql::Platform& Get() const { return m_platform; }

private:
    ConvergingRegistry m_registry;
    ConvergingServices m_services;
    ConvergingSystem m_system;
    ql::Platform m_platform;
};

}  // namespace qlcli
