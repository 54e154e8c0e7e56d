// What the recording layers build their records from: where a registry
// handle leads, the change a call makes at a place, and what a value or a
// service's configuration holds now.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/change_record.h"
#include "platform/registry.h"
#include "platform/services.h"
#include "platform/system.h"

namespace qlcli {

// Whether an open with access is for changing the key: setting its values
// or creating keys below it.
bool WantsChange(std::uint32_t access);

// A key as a path below one of the roots; the root keeps its view, so a
// read of the place looks where the change goes.
struct KeyPlace {
    ql::RegKey root = 0;
    std::string path;
};

// The place a subkey name leads to below p; no name, or an empty one, is p.
KeyPlace Below(const KeyPlace& p, const char* sub);

// Where the handles a layer saw opened lead.
class KeyPlaces {
public:
    // A root is its own place, a handle seen opened where its open led;
    // false for any other handle.
    bool Find(ql::RegKey key, KeyPlace* out) const;
    // As Find; a handle not seen is root 0, path "?".
    KeyPlace Of(ql::RegKey key) const;
    void Opened(ql::RegKey key, KeyPlace place) { m_open[key] = std::move(place); }
    void Closed(ql::RegKey key) { m_open.erase(key); }

private:
    std::map<ql::RegKey, KeyPlace> m_open;
};

// A change of kind at the place; value (for a value's change) its name.
ql::RecordedChange ChangeAt(ql::ChangeKind kind, const KeyPlace& p, const char* value = nullptr);
// A value write at the place, with the bytes it writes.
ql::RecordedChange ValueWrite(const KeyPlace& p, const char* name, std::uint32_t type, const void* data,
                              std::uint32_t size);
// A program start with the file, parameters and folder the record names.
ql::RecordedChange ProgramStart(const ql::StartRecord& record);
ql::RecordedChange WaitFor(std::uint32_t milliseconds);

// The value now, read whole through registry (the value may grow between
// asking for its size and reading it: four tries): kErrorSuccess with its
// type and bytes, else the read's code. type and data hold what the last
// read left in them.
long ReadValueNow(ql::IRegistry& registry, ql::RegKey key, const char* name, std::uint32_t* type,
                  std::vector<std::uint8_t>* data);

// The service's configuration now, in buffer (large enough for any
// configuration the manager holds; a larger one is read with the size it
// asks for). Null when it does not read.
const ql::ServiceConfig* ReadConfigNow(ql::IServiceControl& services, ql::ScHandle service,
                                       std::vector<std::uint8_t>* buffer);

}  // namespace qlcli
