#include "engine/step_walk.h"

#include <vector>

#include "platform/platform.h"

namespace ql {

namespace {

// A value may grow between asking for its size and reading it.
constexpr int kReadTries = 4;

}  // namespace

PlaceState ReadValueState(RegKey root, const char* key, const char* name) {
    IRegistry& reg = Registry();
    RegKeyHolder h(reg);
    const long open = h.Open(root, key, kKeyRead);
    if (open == kErrorFileNotFound) return PlaceState::Absent();
    if (open != kErrorSuccess) return PlaceState::Unreadable(open);
    std::vector<std::uint8_t> data(64);
    for (int i = 0; i < kReadTries; ++i) {
        std::uint32_t type = 0;
        std::uint32_t size = static_cast<std::uint32_t>(data.size());
        const long r = reg.QueryValue(h.Get(), name, &type, data.data(), &size);
        if (r == kErrorSuccess) {
            data.resize(size);
            return PlaceState::ValueOf(type, std::move(data));
        }
        if (r == kErrorFileNotFound) return PlaceState::Absent();
        if (r != kErrorMoreData) return PlaceState::Unreadable(r);
        data.resize(size > data.size() ? size : data.size() * 2);
    }
    return PlaceState::Unreadable(kErrorMoreData);
}

PlaceState ReadKeyState(RegKey root, const char* path) {
    RegKeyHolder h(Registry());
    const long open = h.Open(root, path, kKeyRead);
    if (open == kErrorSuccess) return PlaceState::KeyPresent();
    if (open == kErrorFileNotFound) return PlaceState::Absent();
    return PlaceState::Unreadable(open);
}

long ReadStartType(const char* name, const std::function<long()>& lastError, std::uint32_t* startType) {
    auto code = [&] {
        const long c = lastError ? lastError() : 0;
        return c != 0 ? c : -1;
    };
    IServiceControl& sc = Services();
    ScHandleHolder manager(sc, sc.OpenManager(nullptr, nullptr, kScManagerAllAccess));
    if (!manager) return code();
    ScHandleHolder service(sc, sc.OpenNamedService(manager.Get(), name, kServiceQueryConfig));
    if (!service) return code();
    // First the record alone, for the size the manager names; then that size.
    std::vector<unsigned char> buffer(sizeof(ServiceConfig));
    std::uint32_t needed = 0;
    bool ok = sc.QueryConfig(service.Get(), reinterpret_cast<ServiceConfig*>(buffer.data()),
                             static_cast<std::uint32_t>(buffer.size()), &needed);
    if (!ok && needed > buffer.size()) {
        buffer.resize(needed);
        ok = sc.QueryConfig(service.Get(), reinterpret_cast<ServiceConfig*>(buffer.data()), needed, &needed);
    }
    if (!ok) return code();
    *startType = reinterpret_cast<ServiceConfig*>(buffer.data())->dwStartType;
    return 0;
}

bool IsAlreadySo(StepCall call, const PlaceState& before, const PlaceState& leaves) {
    if (!before.Known() || !leaves.Known()) return false;
    switch (call) {
        case StepCall::SetValue:
        case StepCall::DeleteValue:
        case StepCall::DeleteKey:
        case StepCall::CreateKeys:
        case StepCall::SetStartType: return before == leaves;
        // A service stopping needs no second stop, nor one starting a start.
        case StepCall::StopService:
            return before.kind == PlaceKind::Service &&
                   (before.number == kStateStopped || before.number == kStateStopPending);
        case StepCall::StartService:
            return before.kind == PlaceKind::Service &&
                   (before.number == kStateRunning || before.number == kStateStartPending);
        case StepCall::None:
        case StepCall::Read:
        case StepCall::OpenFailed:
        case StepCall::ManagerFailed:
        case StepCall::StartProgram: break;
    }
    return false;
}

namespace {

// The call a changing step makes, and the state it leaves at its place.
bool WhatTheStepLeaves(const StepEvent& e, StepCall* call, PlaceState* leaves) {
    const Step& s = *e.step;
    switch (s.kind) {
        case StepKind::SetValue: {
            if (!e.data) return false;
            const auto* bytes = static_cast<const std::uint8_t*>(e.data);
            *call = StepCall::SetValue;
            *leaves = PlaceState::ValueOf(s.type, std::vector<std::uint8_t>(bytes, bytes + e.size));
            return true;
        }
        case StepKind::DeleteValue:
            *call = StepCall::DeleteValue;
            *leaves = PlaceState::Absent();
            return true;
        case StepKind::DeleteKey:
            *call = StepCall::DeleteKey;
            *leaves = PlaceState::Absent();
            return true;
        case StepKind::KeyChain:
            *call = StepCall::CreateKeys;
            *leaves = PlaceState::KeyPresent();
            return true;
        case StepKind::SetStartType:
            *call = StepCall::SetStartType;
            *leaves = PlaceState::StartTypeOf(s.type);
            return true;
        case StepKind::StopService:
            *call = StepCall::StopService;
            *leaves = PlaceState::ServiceIn(kStateStopped);
            return true;
        case StepKind::StartService:
            *call = StepCall::StartService;
            *leaves = PlaceState::ServiceIn(kStateRunning);
            return true;
        case StepKind::CompareValue:
        case StepKind::ValueAbsent:
        case StepKind::ReadText:
        case StepKind::ServiceDisabled:
        case StepKind::StartProgram:
        case StepKind::Check: break;
    }
    return false;
}

}  // namespace

bool IsAlreadySo(const StepEvent& e) {
    if (!e.hasBefore || !e.step) return false;
    StepCall call = StepCall::None;
    PlaceState leaves;
    return WhatTheStepLeaves(e, &call, &leaves) && IsAlreadySo(call, e.before, leaves);
}

bool ConvergePolicy::LeaveOut(const StepEvent& e) {
    if (e.step && e.step->kind == StepKind::StartProgram) return !ProgramNeeded(e.id);
    return IsAlreadySo(e);
}

}  // namespace ql
