#include "engine/run/converge_run.h"

#include <utility>

#include "formats/plan_text.h"
#include "engine/catalog.h"
#include "engine/run/step_changes.h"
#include "engine/step_walk.h"
#include "platform/dry_run/dry_run_platform.h"

namespace qlcli {

std::string PassBy(Operation op, TweakId id, IProbe& probe) {
    if (op == Operation::Apply) {
        const std::string skip = SkipReason(id);
        if (!skip.empty()) return skip;
    } else {
        const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
        if (!entry) return "not in the catalog: nothing to do";
        if (!ql::IsRestorable(*entry)) return "cannot be undone: nothing to do";
    }
    const Effect e = ReadEffect(id, probe);
    if (e.state == EffectState::NotApplicable) return "does not apply: " + e.why;
    return std::string();
}

namespace {

// Converges; a program step runs only while its tweak is not in effect, as
// the system itself says (read outside the layers the calls go through).
class Converge : public ql::ConvergePolicy {
public:
    Converge(const ql::Platform& system, IProbe& probe, const std::function<bool()>& beforeChange)
        : m_system(system), m_probe(probe), m_beforeChange(beforeChange) {}
    bool LeaveOut(const ql::StepEvent& e) override {
        if (ConvergePolicy::LeaveOut(e)) return true;
        return m_beforeChange && !m_beforeChange();
    }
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
};

class LeftOutSteps : public ql::IStepObserver {
public:
    explicit LeftOutSteps(const AlreadySink& sink) : m_sink(sink) {}
    void OnStep(const ql::StepEvent& e) override {
        if (!e.leftOut || !m_sink) return;
        for (ql::RecordedChange& c : ChangesOfStep(e)) m_sink(std::move(c));
    }

private:
    const AlreadySink& m_sink;
};

}  // namespace

void RunConverged(const ConvergedRun& run) {
    const std::vector<TweakId>& ids = *run.ids;
    Converge policy(*run.system, *run.probe, run.beforeChange);
    LeftOutSteps observer(run.left);
    ql::WalkOptions walk;
    walk.observer = &observer;
    walk.policy = &policy;
    walk.states = run.probe;
    walk.reads = run.reads;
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

ql::ChangeRecord ConvergedDryRun(const std::vector<TweakId>& ids, const ql::Platform& system, IProbe& probe,
                                 const std::function<long()>& lastError, bool leftOut) {
    ql::DryRunPlatform dry(system, probe, lastError);
    // Each left-out call with the place in the record it stands at.
    std::vector<std::pair<std::size_t, ql::RecordedChange>> left;
    int tag = -1;
    ConvergedRun run;
    run.op = Operation::Apply;
    run.ids = &ids;
    run.system = &system;
    run.below = &dry.Get();
    run.reads = &dry.Get();
    run.probe = &probe;
    run.before = [&](std::size_t i, const std::string&) {
        tag = static_cast<int>(i);
        dry.SetTag(tag);
    };
    run.left = [&](ql::RecordedChange c) {
        if (!leftOut) return;
        c.tag = tag;
        left.emplace_back(dry.Record().changes.size(), std::move(c));
    };
    RunConverged(run);
    ql::ChangeRecord merged;
    std::size_t next = 0;
    const auto& made = dry.Record().changes;
    for (auto& [at, c] : left) {
        for (; next < at; ++next) merged.changes.push_back(made[next]);
        merged.changes.push_back(std::move(c));
    }
    for (; next < made.size(); ++next) merged.changes.push_back(made[next]);
    return merged;
}

}  // namespace qlcli
