// The state of one place a tweak touches, in one shape for every reader: the
// engine's walk reports it before a step, the companion's reports, log
// lines, plans and backups spell it (cli/formats/place_state_text.h). A place is
// a registry value, a registry key or a service; what it holds is one of the
// kinds below.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace ql {

// A service's current state as the service manager reports it.
constexpr std::uint32_t kStateUnknown = 0;  // not installed or unreadable
constexpr std::uint32_t kStateStopped = 1;
constexpr std::uint32_t kStateStartPending = 2;
constexpr std::uint32_t kStateStopPending = 3;
constexpr std::uint32_t kStateRunning = 4;

enum class PlaceKind : std::uint8_t {
    Unknown,    // not read, or the read failed for another reason than "not there"
    Absent,     // the value, the key or the service is not there
    Value,      // a value with its type and bytes
    Key,        // a key present
    StartType,  // a service's start type (the service manager's number)
    Service,    // a service's current state (stopped 1, running 4, ...)
};

struct PlaceState {
    PlaceKind kind = PlaceKind::Unknown;
    // Value: its type; StartType: the start type; Service: the state.
    std::uint32_t number = 0;
    std::vector<std::uint8_t> data;  // Value: its bytes as read
    long error = 0;                  // Unknown: the code of the read that failed, if any

    static PlaceState Absent() { return Of(PlaceKind::Absent, 0); }
    static PlaceState KeyPresent() { return Of(PlaceKind::Key, 0); }
    static PlaceState ValueOf(std::uint32_t type, std::vector<std::uint8_t> bytes) {
        PlaceState s = Of(PlaceKind::Value, type);
        s.data = std::move(bytes);
        return s;
    }
    static PlaceState StartTypeOf(std::uint32_t startType) { return Of(PlaceKind::StartType, startType); }
    static PlaceState ServiceIn(std::uint32_t state) { return Of(PlaceKind::Service, state); }
    static PlaceState Unreadable(long code) {
        PlaceState s;
        s.error = code;
        return s;
    }

    bool Known() const { return kind != PlaceKind::Unknown; }
    // The value, key or service is there (whatever it holds).
    bool Present() const { return kind != PlaceKind::Unknown && kind != PlaceKind::Absent; }
    bool operator==(const PlaceState& o) const {
        return kind == o.kind && number == o.number && data == o.data && error == o.error;
    }
    bool operator!=(const PlaceState& o) const { return !(*this == o); }

private:
    static PlaceState Of(PlaceKind kind, std::uint32_t number) {
        PlaceState s;
        s.kind = kind;
        s.number = number;
        return s;
    }
};

}  // namespace ql
