// A state overlay over the live seams: each place (a key, its values, a
// service) is read from the system once, on first touch, and held; every
// change lands in the overlay, later reads in the same run see it, and the
// system is never changed. Programs are never started: what would start is
// recorded. The calls answer as the system would at that point of the run,
// so a walk over the overlay takes the branches it would take on the system.
// Every changing call goes to the record with that answer.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "base/error_codes.h"
#include "platform/platform.h"
#include "platform/state_probe.h"

namespace ql {

// What the system's keys held when first read: their presence, their values
// and the rights the system gave on them. Overlays over one registry may
// share it, so that the walks of one command read each key once.
struct HeldKeys {
    struct Value {
        std::string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    struct Key {
        bool present = false;
        long unreadable = 0;        // the code when the system could not tell
        std::uint32_t granted = 0;  // rights the system gave on an open of it
        std::uint32_t refused = 0;  // rights the system refused, and its code
        long refusal = 0;
        bool valuesKnown = false;
        std::vector<Value> values;  // in the store's order
        int subkeys = -2;           // -2 not counted yet
    };
    std::map<std::string, Key> keys;  // by lower-case key id
};

class OverlayRegistry : public IRegistry {
public:
    OverlayRegistry(IRegistry& system, IStateProbe& probe, ChangeRecord& record, const int& tag,
                    std::shared_ptr<HeldKeys> held = nullptr)
        : m_system(system), m_probe(probe), m_record(record), m_tag(tag),
          m_held(held ? std::move(held) : std::make_shared<HeldKeys>()) {}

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
    bool TwoViews() override { return m_system.TwoViews(); }
    // What the run has not changed and the narrow calls cannot hold exactly
    // (a text, a name outside the ANSI code page, every value of a key) is
    // read where the system keeps it; the rest as the overlay holds it.
    long ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) override;
    long ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) override;
    std::vector<std::uint8_t> StoredForm(std::uint32_t type, const std::vector<std::uint8_t>& narrowData) override {
        return m_system.StoredForm(type, narrowData);
    }

    int OpenHandles() const { return static_cast<int>(m_handles.size()); }
    const std::shared_ptr<HeldKeys>& Held() const { return m_held; }
    // The system granted access on the key: a call made there with it
    // succeeded. Nothing is asked of the system for it again.
    void Granted(RegKey root, const std::string& path, std::uint32_t access);
    // Lets go of everything read and written: the next read of each key is
    // the system's again (after a program, which changes what it will).
    void Forget() {
        m_keys.clear();
        m_held = std::make_shared<HeldKeys>();
    }

private:
    struct Place {
        RegKey root = 0;
        std::string path;
    };
    using Value = HeldKeys::Value;
    // A key as the run has it.
    struct Key {
        bool present = false;
        bool onSystem = false;  // it was there on the system when first read
        bool fresh = false;     // made by the run: nothing of the system's is in it
        long unreadable = 0;    // the code when the system could not tell
        bool valuesKnown = false;
        std::vector<Value> values;  // present values, in the store's order
    };
    struct Handle {
        Place place;
        std::uint32_t access = 0;
    };

    bool Resolve(RegKey key, Place* place, Handle** handle);
    // The key as the system held it, read on first touch (opened with
    // access, which also reads the values where it may).
    HeldKeys::Key& HeldOf(const Place& p, std::uint32_t access);
    // The key's entry as the run has it, from the held one on first touch.
    Key* Touch(const Place& p, std::uint32_t access);
    // Whether the run left the key's values as the system holds them.
    bool Unchanged(const Place& p);
    // 1 the key is there as the run left it, 0 it is not, -code when the
    // system cannot tell.
    long Exists(const Place& p);
    // The same, a key not read yet read with access.
    long Exists(const Place& p, std::uint32_t access);
    bool Deleted(const Place& p);
    // Whether the system grants access on the key (0) or its code.
    long Grant(const Place& p, Key& k, std::uint32_t access);
    // The held values, read once.
    long HeldValues(const Place& p, HeldKeys::Key& h);
    // The key's values as the run left them; the code when unreadable.
    long Values(const Place& p, std::vector<Value>** out);
    // The values of an open key a value query or enumeration reads: the
    // code a handle that cannot read them gets, as the system answers.
    long ValuesToRead(RegKey key, std::vector<Value>** out);
    long ReadSystemValues(RegKey h, std::vector<Value>* out);
    RegKey NewHandle(const Place& p, std::uint32_t access);
    void Record(RecordedChange c);
    // A write that makes its key's path opens the key for it first: the
    // record's last failed open for a change, of a key not there, at or
    // below p (the path being made), was a look and no refusal, and goes.
    void LookedFor(const Place& p);
    RecordedChange Change(ChangeKind kind, const Place& p) const;

    IRegistry& m_system;
    IStateProbe& m_probe;
    ChangeRecord& m_record;
    const int& m_tag;
    std::map<RegKey, Handle> m_handles;
    RegKey m_next = 0x10000;
    std::map<std::string, Key> m_keys;  // by lower-case key id
    std::shared_ptr<HeldKeys> m_held;
};

class OverlayServices : public IServiceControl {
public:
    OverlayServices(IServiceControl& system, IStateProbe& probe, ChangeRecord& record, const int& tag,
                    std::function<long()> systemLastError)
        : m_system(system), m_probe(probe), m_record(record), m_tag(tag),
          m_systemLastError(std::move(systemLastError)) {}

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
    // A service as the run has it: its type and start type and whether it
    // runs, each read once.
    struct Service {
        bool configRead = false;
        std::uint32_t serviceType = 0;
        std::uint32_t startType = 0;
        bool stateRead = false;
        std::uint32_t state = 0;
    };
    bool Fail(long code);
    bool NameOf(ScHandle h, std::string* name) const;
    // The service's entry with its configuration read (once); null when it
    // does not read.
    Service* Config(ScHandle h, const std::string& name);
    std::uint32_t State(const std::string& name);
    void Record(RecordedChange c);

    IServiceControl& m_system;
    IStateProbe& m_probe;
    ChangeRecord& m_record;
    const int& m_tag;
    std::function<long()> m_systemLastError;
    std::map<ScHandle, std::string> m_names;
    std::map<std::string, Service> m_services;  // by lower-case name
    long m_lastError = 0;
};

// Starts nothing and waits for nothing: a program the run would start and a
// wait it would make go to the record.
class OverlaySystem : public ISystem {
public:
    OverlaySystem(ISystem& system, ChangeRecord& record, const int& tag)
        : m_system(system), m_record(record), m_tag(tag) {}

    bool StartProgram(const StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;
    bool QueryVersion(OsVersion* out) override { return m_system.QueryVersion(out); }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid,
                       std::uint32_t* sidSize, char* domain, std::uint32_t* domainSize) override {
        return m_system.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file,
                            const char* parameters, const char* directory, int show) override;
    void MessageBeep(std::uint32_t) override {}
    // A read: where the programs would be started from.
    bool SystemFolder(char* buffer, std::uint32_t size) override {
        return m_system.SystemFolder(buffer, size);
    }

private:
    void RecordProgram(const char* file, const std::string& parameters, const char* directory);

    ISystem& m_system;
    ChangeRecord& m_record;
    const int& m_tag;
};

// The three over a platform, with its prompts, filling one record.
class StateOverlay {
public:
    // held: the keys as the system held them, shared with other overlays of
    // the same command (null: this overlay's own).
    StateOverlay(const Platform& system, IStateProbe& probe, std::function<long()> systemLastError,
                 std::shared_ptr<HeldKeys> held = nullptr);
    const std::shared_ptr<HeldKeys>& Held() const { return m_registry.Held(); }
    const Platform& Get() const { return m_platform; }
    OverlayRegistry& Keys() { return m_registry; }
    const ChangeRecord& Record() const { return m_record; }
    // Tags every change recorded from now on.
    void SetTag(int tag) { m_tag = tag; }
    long LastError() const { return m_services.LastError(); }

private:
    ChangeRecord m_record;
    int m_tag = -1;
    OverlayRegistry m_registry;
    OverlayServices m_services;
    OverlaySystem m_system;
    Platform m_platform;
};

}  // namespace ql
