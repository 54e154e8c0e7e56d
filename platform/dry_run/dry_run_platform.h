// A dry run over the live seams: every read goes through to the system,
// every changing call is recorded and answered as the system would answer it
// at that point of the run, and nothing changes. A write into a key that does
// not exist fails as its open fails; deleting a key with subkeys is refused as
// the system refuses it; a value written earlier in the run reads back; a
// service stopped earlier is not running any more.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/error_codes.h"
#include "platform/platform.h"
#include "platform/state_probe.h"

namespace ql {

class DryRunRegistry : public IRegistry {
public:
    DryRunRegistry(IRegistry& real, IStateProbe& probe, ChangeRecord& record, const int& tag)
        : m_real(real), m_probe(probe), m_record(record), m_tag(tag) {}
    ~DryRunRegistry() override;

    long OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) override;
    long CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) override;
    long SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(RegKey parent, const char* subkey) override;
    long DeleteValue(RegKey key, const char* name) override;
    long CloseKey(RegKey key) override;
    bool TwoViews() override { return m_real.TwoViews(); }

    int OpenHandles() const { return static_cast<int>(m_handles.size()); }

private:
    struct Place {
        RegKey root = 0;
        std::string path;
    };
    struct Handle {
        Place place;
        std::uint32_t access = 0;
        RegKey real = 0;  // the system's handle, for a key that exists there
    };
    struct KeyMark {
        bool present = false;      // as the run left it
        bool wasOnSystem = false;  // the key existed on the system before the run
        bool fresh = false;        // made by the run: nothing of the system's is in it
    };
    struct Value {
        std::string name;
        bool present = false;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };

    bool Resolve(RegKey key, Place* place, Handle** handle);
    // 1 the key exists as the run left it, 0 it does not, -code when the
    // system cannot tell.
    long Exists(const Place& p);
    bool Deleted(const Place& p);
    long OpenSystem(const Place& p, std::uint32_t access, RegKey* out);
    RegKey NewHandle(const Place& p, std::uint32_t access, RegKey real);
    // The value as the run left it; false when it is absent (or the key is).
    long Current(const Place& p, const std::string& name, Value* out);
    long SystemValues(const Place& p, std::vector<Value>* out);
    Value* Mark(const Place& p, const std::string& name);
    void Record(RecordedChange c);
    RecordedChange Change(ChangeKind kind, const Place& p) const;

    IRegistry& m_real;
    IStateProbe& m_probe;
    ChangeRecord& m_record;
    const int& m_tag;
    std::map<RegKey, Handle> m_handles;
    RegKey m_next = 0x10000;
    std::map<std::string, KeyMark> m_keys;                 // by lower-case key id
    std::map<std::string, std::vector<Value>> m_values;    // by lower-case key id, in write order
};

class DryRunServices : public IServiceControl {
public:
    DryRunServices(IServiceControl& real, IStateProbe& probe, ChangeRecord& record, const int& tag,
                   std::function<long()> realLastError)
        : m_real(real), m_probe(probe), m_record(record), m_tag(tag),
          m_realLastError(std::move(realLastError)) {}

    ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override;
    ScHandle OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) override;
    bool QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath,
                      const char* loadOrderGroup, std::uint32_t* tagId, const char* dependencies,
                      const char* startName, const char* password,
                      const char* displayName) override;
    bool CloseHandle(ScHandle handle) override;

    // The code of the call that failed last, as GetLastError would give it.
    long LastError() const { return m_lastError; }

private:
    struct Mark {
        bool startTypeSet = false;
        std::uint32_t startType = 0;
        bool stateSet = false;
        std::uint32_t state = 0;
    };
    bool Fail(long code);
    bool NameOf(ScHandle h, std::string* name) const;
    // The configuration's service and start type as the run left them.
    bool Config(ScHandle h, const std::string& name, std::uint32_t* serviceType,
                std::uint32_t* startType);
    std::uint32_t State(const std::string& name);
    void Record(RecordedChange c);

    IServiceControl& m_real;
    IStateProbe& m_probe;
    ChangeRecord& m_record;
    const int& m_tag;
    std::function<long()> m_realLastError;
    std::map<ScHandle, std::string> m_names;
    std::map<std::string, Mark> m_marks;  // by lower-case name
    long m_lastError = 0;
};

class DryRunSystem : public ISystem {
public:
    DryRunSystem(ISystem& real, ChangeRecord& record, const int& tag)
        : m_real(real), m_record(record), m_tag(tag) {}

    bool StartProgram(const StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool QueryVersion(OsVersion* out) override { return m_real.QueryVersion(out); }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                       std::uint32_t* sidSize, char* domain, std::uint32_t* domainSize) override {
        return m_real.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                            const char* parameters, const char* directory, int show) override;
    void MessageBeep(std::uint32_t) override {}
    // A read: where the programs would be started from.
    bool SystemFolder(char* buffer, std::uint32_t size) override {
        return m_real.SystemFolder(buffer, size);
    }

private:
    void RecordProgram(const char* file, const std::string& parameters, const char* directory);

    ISystem& m_real;
    ChangeRecord& m_record;
    const int& m_tag;
};

// The three overlays over a platform, with its prompts, filling one record.
class DryRunPlatform {
public:
    DryRunPlatform(const Platform& real, IStateProbe& probe, std::function<long()> realLastError);
    const Platform& Get() const { return m_platform; }
    const ChangeRecord& Record() const { return m_record; }
    // Tags every change recorded from now on.
    void SetTag(int tag) { m_tag = tag; }
    long LastError() const { return m_services.LastError(); }

private:
    ChangeRecord m_record;
    int m_tag = -1;
    DryRunRegistry m_registry;
    DryRunServices m_services;
    DryRunSystem m_system;
    Platform m_platform;
};

}  // namespace ql
