#include "engine/run/converge_run.h"

#include <utility>

#include "formats/plan_text.h"
#include "engine/catalog.h"
#include "engine/step_walk.h"
#include "engine/system_programs.h"
#include "base/error_codes.h"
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

// The changes a left-out step would have made, as the record holds them:
// with the state that made them needless.
std::vector<ql::RecordedChange> LeftOut(const ql::StepEvent& e) {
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

// Converges; a program step runs only while its tweak is not in effect, as
// the system itself says (read outside the layers the calls go through).
class Converge : public ql::ConvergePolicy {
public:
    Converge(const ql::Platform& system, IProbe& probe) : m_system(system), m_probe(probe) {}

protected:
    bool ProgramNeeded(TweakId id) override {
        ql::ScopedPlatform plain(m_system);
        return ReadEffect(id, m_probe).state == EffectState::NotInEffect;
    }

private:
    const ql::Platform& m_system;
    IProbe& m_probe;
};

class LeftOutSteps : public ql::IStepObserver {
public:
    explicit LeftOutSteps(const AlreadySink& sink) : m_sink(sink) {}
    void OnStep(const ql::StepEvent& e) override {
        if (!e.leftOut || !m_sink) return;
        for (ql::RecordedChange& c : LeftOut(e)) m_sink(std::move(c));
    }

private:
    const AlreadySink& m_sink;
};

}  // namespace

void RunConverged(const ConvergedRun& run) {
    const std::vector<TweakId>& ids = *run.ids;
    Converge policy(*run.system, *run.probe);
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
                                 const std::function<long()>& lastError) {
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
