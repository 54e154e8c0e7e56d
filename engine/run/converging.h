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

#include "engine/run/change_parts.h"
#include "platform/companion_names.h"
#include "base/change_record.h"
#include "platform/forwarding.h"
#include "platform/platform.h"

namespace qlcli {

using AlreadySink = std::function<void(ql::RecordedChange)>;

// `below` is the forwarding base's inner backend (Inner()): the calls these
// layers do not look at pass on to it through the base unchanged.
class ConvergingRegistry : public ql::ForwardingRegistry {
public:
    ConvergingRegistry(ql::IRegistry& below, ql::IRegistry& reads, AlreadySink sink)
        : ql::ForwardingRegistry(below), m_reads(reads), m_sink(std::move(sink)) {}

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

private:
    // A key opened for changing that is not there.
    struct StandIn {
        KeyPlace place;
        ql::RegKey parent = 0;
        std::string path;
        std::uint32_t access = 0;
    };
    KeyPlace PlaceOf(ql::RegKey key) const;
    // 0 the key is there, else the code a read-open gives.
    long Probe(ql::RegKey parent, const char* path, std::uint32_t access);
    // The open a stand-in put off, made now through the layer below.
    long OpenPutOff(const StandIn& s, ql::RegKey* out);
    void Left(ql::RecordedChange c) {
        if (m_sink) m_sink(std::move(c));
    }

    ql::IRegistry& m_reads;
    AlreadySink m_sink;
    KeyPlaces m_places;
    std::map<ql::RegKey, StandIn> m_standIns;
    ql::RegKey m_nextStandIn = 0x7FFF0000u;
};

class ConvergingServices : public ql::ForwardingServices {
public:
    ConvergingServices(ql::IServiceControl& below, ql::IServiceControl& reads, IProbe& probe, AlreadySink sink)
        : ql::ForwardingServices(below), m_reads(reads), m_probe(probe), m_sink(std::move(sink)) {}

    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override;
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

    ql::IServiceControl& m_reads;
    IProbe& m_probe;
    AlreadySink m_sink;
    std::map<ql::ScHandle, std::string> m_names;
};

// Program steps (and the wait after the Messenger removal) run only while
// the tweak they belong to is not in effect; needed() says so.
class ConvergingSystem : public ql::ForwardingSystem {
public:
    ConvergingSystem(ql::ISystem& below, std::function<bool()> needed, AlreadySink sink)
        : ql::ForwardingSystem(below), m_needed(std::move(needed)), m_sink(std::move(sink)) {}

    bool StartProgram(const ql::StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;

private:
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
