#include "engine/run/desired_state.h"

#include "engine/run/step_changes.h"
#include "engine/step_walk.h"

namespace qlcli {

namespace {

// Every changing step of the branches a computer with every account the
// engine looks up takes, in each view of its place, none of them made.
class AnyComputer : public ql::IStepPolicy {
public:
    bool LeaveOut(const ql::StepEvent&) override { return true; }
    bool EveryView() const override { return true; }
    int Holds(ql::Condition c) override { return c == ql::Condition::SupportAccountExists ? 1 : -1; }
};

class Record : public ql::IStepObserver {
public:
    ql::ChangeRecord record;
    int tag = -1;
    void OnStep(const ql::StepEvent& e) override {
        if (!e.leftOut) return;
        for (ql::RecordedChange& c : ChangesOfStep(e)) {
            c.tag = tag;
            record.changes.push_back(std::move(c));
        }
    }
};

}  // namespace

ql::ChangeRecord DesiredStateRun(const std::vector<TweakId>& ids, const ql::Platform& system) {
    ql::ScopedPlatform scope(system);
    AnyComputer policy;
    Record observer;
    ql::WalkOptions walk;
    walk.observer = &observer;
    walk.policy = &policy;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        observer.tag = static_cast<int>(i);
        ql::RunOperation(ids[i], ql::Operation::Apply, walk);
    }
    return std::move(observer.record);
}

bool IsDesired(const ql::RecordedChange& c) {
    return ql::IsRegistryChange(c.kind) || c.kind == ql::ChangeKind::SetStartType;
}

}  // namespace qlcli
