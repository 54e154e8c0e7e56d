#include "cli/run/step_changes.h"

#include <string>

#include "base/error_codes.h"
#include "engine/catalog.h"
#include "engine/system_programs.h"

namespace qlcli {

namespace {

ql::RecordedChange At(ql::ChangeKind kind, const ql::StepEvent& e, const std::string& key) {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = e.root;
    c.key = key;
    return c;
}

ql::RecordedChange OfService(ql::ChangeKind kind, const ql::StepEvent& e) {
    ql::RecordedChange c;
    c.kind = kind;
    c.service = e.place.name;
    return c;
}

}  // namespace

std::vector<ql::RecordedChange> ChangesOfStep(const ql::StepEvent& e) {
    using K = ql::ChangeKind;
    const ql::Step& s = *e.step;
    std::vector<ql::RecordedChange> out;
    switch (s.kind) {
        case ql::StepKind::SetValue: {
            ql::RecordedChange c = At(K::SetValue, e, s.key);
            c.value = s.value ? s.value : "";
            c.type = s.type;
            if (e.data && e.size) {
                const auto* b = static_cast<const std::uint8_t*>(e.data);
                c.data.assign(b, b + e.size);
            }
            c.priorPresent = true;
            c.priorType = e.before.number;
            c.priorData = e.before.data;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::DeleteValue: {
            ql::RecordedChange c = At(K::DeleteValue, e, s.key);
            c.value = s.value ? s.value : "";
            c.result = ql::kErrorFileNotFound;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::DeleteKey: {
            ql::RecordedChange c = At(K::DeleteKey, e, e.place.key);
            c.result = ql::kErrorFileNotFound;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::KeyChain: {
            std::string path = s.key;
            for (const std::string& name : ql::ChainNames(s)) {
                path += "\\" + name;
                ql::RecordedChange c = At(K::CreateKey, e, path);
                c.priorPresent = true;
                out.push_back(std::move(c));
            }
            break;
        }
        case ql::StepKind::SetStartType: {
            ql::RecordedChange c = OfService(K::SetStartType, e);
            c.startType = s.type;
            c.priorPresent = true;
            c.priorStartType = e.before.number;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::StopService: {
            ql::RecordedChange c = OfService(K::StopService, e);
            c.result = ql::kErrorServiceNotActive;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::StartService: {
            ql::RecordedChange c = OfService(K::StartService, e);
            c.priorPresent = true;
            c.result = ql::kErrorServiceAlreadyRunning;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepKind::StartProgram: {
            ql::ProgramCall call;
            if (ql::DescribeProgram(static_cast<ql::SystemProgram>(s.type), &call)) {
                ql::RecordedChange c;
                c.kind = K::StartProgram;
                c.file = call.file;
                c.parameters = call.parameters;
                c.hasDirectory = call.hasDirectory;
                c.directory = call.directory;
                out.push_back(std::move(c));
            }
            if (call.waitMs) {
                ql::RecordedChange w;
                w.kind = K::Wait;
                w.milliseconds = call.waitMs;
                out.push_back(std::move(w));
            }
            break;
        }
        case ql::StepKind::CompareValue:
        case ql::StepKind::ValueAbsent:
        case ql::StepKind::ReadText:
        case ql::StepKind::ServiceDisabled:
        case ql::StepKind::Check: break;
    }
    return out;
}

bool IsAlreadySoAsRecorded(const ql::RecordedChange& c) {
    using K = ql::ChangeKind;
    using ql::PlaceState;
    using ql::StepCall;
    const bool reached = c.result == ql::kErrorSuccess;
    // Not found is the answer of a place that is absent.
    const bool found = reached && c.priorPresent;
    const bool looked = reached || c.result == ql::kErrorFileNotFound;
    switch (c.kind) {
        case K::SetValue:
            return reached && ql::IsAlreadySo(StepCall::SetValue,
                                              found ? PlaceState::ValueOf(c.priorType, c.priorData) : PlaceState::Absent(),
                                              PlaceState::ValueOf(c.type, c.data));
        case K::DeleteValue:
            return looked && ql::IsAlreadySo(StepCall::DeleteValue,
                                             found ? PlaceState::ValueOf(c.priorType, c.priorData) : PlaceState::Absent(),
                                             PlaceState::Absent());
        case K::DeleteKey:
            return looked && ql::IsAlreadySo(StepCall::DeleteKey, found ? PlaceState::KeyPresent() : PlaceState::Absent(),
                                             PlaceState::Absent());
        case K::CreateKey:
            return reached && ql::IsAlreadySo(StepCall::CreateKeys, found ? PlaceState::KeyPresent() : PlaceState::Absent(),
                                              PlaceState::KeyPresent());
        case K::SetStartType:
            return found && ql::IsAlreadySo(StepCall::SetStartType, PlaceState::StartTypeOf(c.priorStartType),
                                             PlaceState::StartTypeOf(c.startType));
        case K::StopService: {
            // The manager takes a stop from a running service only.
            const PlaceState before = c.result == ql::kErrorServiceNotActive ? PlaceState::ServiceIn(ql::kStateStopped)
                                      : reached ? PlaceState::ServiceIn(ql::kStateRunning)
                                                : PlaceState();
            return ql::IsAlreadySo(StepCall::StopService, before, PlaceState::ServiceIn(ql::kStateStopped));
        }
        case K::StartService: {
            const PlaceState before = c.result == ql::kErrorServiceAlreadyRunning ? PlaceState::ServiceIn(ql::kStateRunning)
                                      : reached ? PlaceState::ServiceIn(ql::kStateStopped)
                                                : PlaceState();
            return ql::IsAlreadySo(StepCall::StartService, before, PlaceState::ServiceIn(ql::kStateRunning));
        }
        case K::OpenForChange:
        case K::StartProgram:
        case K::Wait: break;
    }
    return false;
}

namespace {

// Leaves out every changing step, so that the walk goes on to the next; for
// any computer, in every view and with every account there.
class NoChange : public ql::IStepPolicy {
public:
    explicit NoChange(bool anyComputer) : m_anyComputer(anyComputer) {}
    bool LeaveOut(const ql::StepEvent&) override { return true; }
    bool EveryView() const override { return m_anyComputer; }
    int Holds(ql::Condition c) override {
        return m_anyComputer && c == ql::Condition::SupportAccountExists ? 1 : -1;
    }

private:
    bool m_anyComputer;
};

class Record : public ql::IStepObserver {
public:
    explicit Record(bool pathKeys) : m_pathKeys(pathKeys) {}
    ql::ChangeRecord record;
    int tag = -1;
    void OnStep(const ql::StepEvent& e) override {
        if (!e.leftOut) return;
        if (m_pathKeys && e.step->kind == ql::StepKind::SetValue) {
            // The keys on the write's path, which apply makes where missing.
            const std::string key = e.step->key;
            for (std::size_t at = key.find('\\'); ; at = key.find('\\', at + 1)) {
                ql::RecordedChange c = At(ql::ChangeKind::CreateKey, e, key.substr(0, at));
                c.tag = tag;
                record.changes.push_back(std::move(c));
                if (at == std::string::npos) break;
            }
        }
        for (ql::RecordedChange& c : ChangesOfStep(e)) {
            c.tag = tag;
            record.changes.push_back(std::move(c));
        }
    }

private:
    bool m_pathKeys;
};

ql::ChangeRecord Walked(const std::vector<TweakId>& ids, bool anyComputer, bool pathKeys) {
    NoChange policy(anyComputer);
    Record observer(pathKeys);
    ql::WalkOptions walk;
    walk.observer = &observer;
    walk.policy = &policy;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        observer.tag = static_cast<int>(i);
        ql::RunOperation(ids[i], ql::Operation::Apply, walk);
    }
    return std::move(observer.record);
}

}  // namespace

ql::ChangeRecord EveryChangeOfApply(const std::vector<TweakId>& ids) { return Walked(ids, false, true); }

ql::ChangeRecord DesiredStateRun(const std::vector<TweakId>& ids, const ql::Platform& system) {
    ql::ScopedPlatform scope(system);
    return Walked(ids, true, false);
}

}  // namespace qlcli
