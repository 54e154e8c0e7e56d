// Every changing call made on the registry, service and system seams, in
// order, with the answer it got. A dry run fills it with the answers the
// system would give; a recorded real run with the answers it gave. Readers
// need no knowledge of tweaks: the effective registry changes, in order, are
// what a registry file or a policy file must carry to change what the run
// changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/registry_types.h"

namespace ql {

enum class ChangeKind {
    // A key or service opened with rights to change it could not be opened;
    // the change that was to follow it is not made. key, or service.
    OpenForChange,
    CreateKey,     // key: the key created (or only opened, when it existed)
    DeleteKey,     // key: the key deleted
    SetValue,      // key, value, type, data
    DeleteValue,   // key, value
    SetStartType,  // service, startType
    StopService,   // service
    StartService,  // service
    StartProgram,  // file, parameters, directory
    Wait,          // milliseconds
};

struct RecordedChange {
    int tag = -1;  // what the caller was doing (the companion: the tweak id)
    ChangeKind kind = ChangeKind::SetValue;

    // Registry changes. root is one of the four roots, or 0 when the call
    // came through a handle the recorder does not know.
    RegKey root = 0;
    std::string key;    // the key's path below root
    std::string value;  // the value's name, "" for the default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;

    // Service changes.
    std::string service;
    std::uint32_t startType = 0;

    // Program steps.
    std::string file, parameters, directory;
    bool hasDirectory = false;
    std::uint32_t milliseconds = 0;

    // 0, or the error code the call returned (ERROR_FILE_NOT_FOUND for a
    // missing key or value, ERROR_SERVICE_NOT_ACTIVE for a stop of a stopped
    // service, ...).
    long result = 0;
    // The call succeeded and changed something: a CreateKey that only opened
    // an existing key is not effective, nor is anything that failed.
    bool effective = false;
    // A dry run cannot know how a started program ends; it assumes it starts.
    bool assumed = false;
    // The place already held what the call leaves there, as the step walk's
    // rule (ql::IsAlreadySo) judged it where the record was made: a call the
    // walk left out, or one that found its place so. Readers take it as
    // given.
    bool alreadySo = false;

    // The state of the place just before the call, where the recorder knows
    // it: whether the value, key or service was there, the value's type and
    // bytes, the service's start type.
    bool priorPresent = false;
    std::uint32_t priorType = 0;
    std::vector<std::uint8_t> priorData;
    std::uint32_t priorStartType = 0;
};

inline bool IsRegistryChange(ChangeKind k) {
    return k == ChangeKind::CreateKey || k == ChangeKind::DeleteKey || k == ChangeKind::SetValue ||
           k == ChangeKind::DeleteValue;
}
inline bool IsServiceChange(ChangeKind k) {
    return k == ChangeKind::SetStartType || k == ChangeKind::StopService ||
           k == ChangeKind::StartService;
}

struct ChangeRecord {
    std::vector<RecordedChange> changes;

    // The registry changes that took effect, in order.
    std::vector<const RecordedChange*> EffectiveRegistryChanges() const {
        std::vector<const RecordedChange*> out;
        for (const RecordedChange& c : changes) {
            if (c.effective && IsRegistryChange(c.kind)) out.push_back(&c);
        }
        return out;
    }
};

}  // namespace ql
