#include "cli/run/converge_run.h"

#include <memory>
#include <utility>

#include "cli/run/catalog_texts.h"
#include "engine/catalog.h"
#include "cli/run/step_changes.h"
#include "engine/step_walk.h"
#include "base/error_codes.h"
#include "platform/overlay/state_overlay.h"

namespace qlcli {

std::string PassBy(Operation op, TweakId id, IProbe& probe) {
    if (op == Operation::Restore) {
        const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
        if (!entry) return "not in the catalog: nothing to do";
        if (!ql::IsRestorable(*entry)) return "cannot be undone: nothing to do";
    }
    // An id that does not apply here is passed by for that, whatever else
    // would pass it by (13 does nothing anywhere, which is why the command
    // line does not take it).
    const Effect e = ReadEffect(id, probe);
    if (e.state == EffectState::NotApplicable) return "does not apply: " + e.why;
    return op == Operation::Apply ? SkipReason(id) : std::string();
}

namespace {

// Converges; a program step runs only while its tweak is not in effect, as
// the system itself says (read outside the layers the calls go through).
class Converge : public ql::ConvergePolicy {
public:
    Converge(const ql::Platform& system, IProbe& probe, const std::function<bool()>& beforeChange)
        : m_system(system), m_probe(probe), m_beforeChange(beforeChange) {}
    bool LeaveOut(const ql::StepEvent& e) override {
        m_refused = false;
        if (ConvergePolicy::LeaveOut(e)) return true;
        m_refused = m_beforeChange && !m_beforeChange();
        m_stopped = m_stopped || m_refused;
        return m_refused;
    }
    // The run could not go on: a step was refused, not left out as already
    // so, and the run stops there.
    bool Stopped() const { return m_stopped; }
    // Apply reaches the state the exports give: a write makes the keys its
    // path lacks, as importing the exported file does.
    bool CreatesMissingKeys(const ql::Step& s) override { return s.op == ql::Operation::Apply; }

protected:
    bool ProgramNeeded(TweakId id) override {
        ql::ScopedPlatform plain(m_system);
        return ReadEffect(id, m_probe).state == EffectState::NotInEffect;
    }

private:
    const ql::Platform& m_system;
    IProbe& m_probe;
    const std::function<bool()>& m_beforeChange;
    bool m_refused = false;
    bool m_stopped = false;
};

// A write makes the keys its path lacks, as the companion's apply does.
class MakesMissingKeys : public ql::IStepPolicy {
public:
    bool CreatesMissingKeys(const ql::Step& s) override { return s.op == ql::Operation::Apply; }
};

// Sends the walk to the overlay; its calls are the engine's own, with an
// apply's write making the keys its path lacks, as the companion's apply does.
class OnOverlay : public ql::IStepPolicy {
public:
    explicit OnOverlay(const ql::Platform& overlay) : m_overlay(overlay) {}
    const ql::Platform* Target() override { return &m_overlay; }
    bool CreatesMissingKeys(const ql::Step& s) override { return s.op == ql::Operation::Apply; }

private:
    const ql::Platform& m_overlay;
};

// The steps a converged run leaves out, as the record's changes, each with
// the place in the record of the calls made it stands at.
class LeftOut : public ql::IStepObserver {
public:
    LeftOut(const ql::ChangeRecord& made, const int& tag) : m_made(made), m_tag(tag) {}
    std::vector<std::pair<std::size_t, ql::RecordedChange>> left;
    void OnStep(const ql::StepEvent& e) override {
        if (!e.leftOut) return;
        for (ql::RecordedChange& c : ChangesOfStep(e)) {
            c.tag = m_tag;
            c.alreadySo = true;
            left.emplace_back(m_made.changes.size(), std::move(c));
        }
    }

private:
    const ql::ChangeRecord& m_made;
    const int& m_tag;
};

// Passes the steps on to the run's observer until the run could not go on
// (its records could not be begun): what is left out from there is neither
// done nor reported as already so.
class UnlessRefused : public ql::IStepObserver {
public:
    UnlessRefused(ql::IStepObserver& inner, const Converge& policy) : m_inner(inner), m_policy(policy) {}
    bool WantsBefore() const override { return m_inner.WantsBefore(); }
    void OnStep(const ql::StepEvent& e) override {
        if (e.leftOut && m_policy.Stopped()) return;
        m_inner.OnStep(e);
    }
    void OnOperationStart(TweakId id, ql::Operation op) override { m_inner.OnOperationStart(id, op); }
    void OnOperationEnd(TweakId id, ql::Operation op, bool result) override {
        m_inner.OnOperationEnd(id, op, result);
    }

private:
    ql::IStepObserver& m_inner;
    const Converge& m_policy;
};

}  // namespace

void RunConverged(const ConvergedRun& run) {
    const std::vector<TweakId>& ids = *run.ids;
    Converge policy(*run.system, *run.probe, run.beforeChange);
    ql::WalkOptions walk;
    std::unique_ptr<UnlessRefused> observer;
    if (run.observer) observer.reset(new UnlessRefused(*run.observer, policy));
    walk.observer = observer.get();
    walk.policy = &policy;
    walk.states = run.probe;
    walk.reads = run.reads;
    walk.lastError = run.lastError;
    ql::ScopedPlatform scope(*run.below);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string passBy;
        {
            ql::ScopedPlatform plain(*run.system);
            passBy = PassBy(run.op, ids[i], *run.probe);
        }
        if (run.before) run.before(i, passBy);
        if (!passBy.empty()) continue;
        // Their results say nothing the record does not.
        ql::RunOperation(ids[i], run.op == Operation::Apply ? ql::Operation::Apply : ql::Operation::Restore, walk);
    }
}

void ApplyEach(const std::vector<TweakId>& ids, const std::function<void(std::size_t)>& tag,
               ql::WalkOptions walk) {
    MakesMissingKeys makes;
    if (!walk.policy) walk.policy = &makes;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (tag) tag(i);
        if (!SkipReason(ids[i]).empty()) continue;
        // Its result says nothing the record does not; the main program
        // does not look at it either.
        ql::RunOperation(ids[i], ql::Operation::Apply, walk);
    }
}

ql::ChangeRecord DryRunApply(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                             const std::function<long()>& lastError, std::shared_ptr<ql::HeldKeys> held) {
    ql::StateOverlay dry(system, probe, lastError, std::move(held));
    OnOverlay policy(dry.Get());
    ql::WalkOptions walk;
    walk.policy = &policy;
    ApplyEach(ids, [&](std::size_t i) { dry.SetTag(static_cast<int>(i)); }, walk);
    return dry.Record();
}

ql::ChangeRecord ConvergedDryRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError, std::shared_ptr<ql::HeldKeys> held,
                                 bool leftOut, Operation op) {
    ql::StateOverlay dry(system, probe, lastError, std::move(held));
    // What decides which ids run reads the system as it was, from the same
    // held keys.
    ql::StateOverlay plain(system, probe, lastError, dry.Held());
    int tag = -1;
    LeftOut observer(dry.Record(), tag);
    ConvergedRun run;
    run.op = op;
    run.ids = &ids;
    run.system = &plain.Get();
    run.below = &dry.Get();
    run.reads = &dry.Get();
    run.probe = &probe;
    run.before = [&](std::size_t i, const std::string&) {
        tag = static_cast<int>(i);
        dry.SetTag(tag);
    };
    if (leftOut) run.observer = &observer;
    RunConverged(run);
    ql::ChangeRecord merged;
    std::size_t next = 0;
    const auto& made = dry.Record().changes;
    auto take = [&](std::size_t k) {
        merged.changes.push_back(made[k]);
        merged.changes.back().alreadySo = IsAlreadySoAsRecorded(made[k]);
    };
    for (auto& [at, c] : observer.left) {
        for (; next < at; ++next) take(next);
        merged.changes.push_back(std::move(c));
    }
    for (; next < made.size(); ++next) take(next);
    return merged;
}

ql::ChangeRecord DryRunRestore(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                               const std::function<long()>& lastError, std::shared_ptr<ql::HeldKeys> held) {
    ql::StateOverlay dry(system, probe, lastError, std::move(held));
    // What restore passes by (cannot be undone, does not apply here), as the
    // system was first read.
    std::vector<bool> passBy;
    {
        ql::StateOverlay plain(system, probe, lastError, dry.Held());
        ql::ScopedPlatform reads(plain.Get());
        for (TweakId id : ids) passBy.push_back(!PassBy(Operation::Restore, id, probe).empty());
    }
    OnOverlay policy(dry.Get());
    ql::WalkOptions walk;
    walk.policy = &policy;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        dry.SetTag(static_cast<int>(i));
        if (!passBy[i]) ql::RunOperation(ids[i], ql::Operation::Restore, walk);
    }
    return dry.Record();
}

void Mirror(const ql::StepEvent& e, ql::OverlayRegistry& overlay) {
    if (e.leftOut || e.code != ql::kErrorSuccess || !e.step) return;
    const ql::Step& s = *e.step;
    ql::RegKeyHolder key(overlay);
    // The engine opened each key with all access for its call.
    switch (e.call) {
        case ql::StepCall::SetValue:
            overlay.Granted(e.root, s.key, ql::kKeyAllAccess);
            // A write that succeeded found its key or made the keys its path
            // lacked: the overlay holds them too.
            if (overlay.CreateKey(e.root, s.key, ql::kKeySetValue, key.Out()) == ql::kErrorSuccess) {
                overlay.SetValue(key.Get(), s.value, s.type, e.data, e.size);
            }
            break;
        case ql::StepCall::DeleteValue:
            overlay.Granted(e.root, s.key, ql::kKeyAllAccess);
            if (key.Open(e.root, s.key, ql::kKeySetValue) == ql::kErrorSuccess) overlay.DeleteValue(key.Get(), s.value);
            break;
        case ql::StepCall::DeleteKey:
            overlay.Granted(e.root, e.place.key, ql::kKeyAllAccess);
            overlay.DeleteKey(e.root, e.place.key.c_str());
            break;
        case ql::StepCall::CreateKeys:
            overlay.Granted(e.root, s.key, ql::kKeyAllAccess);
            overlay.CreateKey(e.root, e.place.key.c_str(), ql::kKeyAllAccess, key.Out());
            break;
        // What a program changes is not known: the system is read again.
        case ql::StepCall::StartProgram: overlay.Forget(); break;
        default: break;
    }
}

}  // namespace qlcli
