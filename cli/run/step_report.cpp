#include "cli/run/step_report.h"

#include <string>

#include "base/error_codes.h"
#include "cli/run/converge_run.h"
#include "cli/run/step_changes.h"

namespace qlcli {

namespace {

ql::RecordedChange At(ql::ChangeKind kind, const ql::StepEvent& e, const std::string& key) {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = e.root;
    c.key = key;
    c.result = e.code;
    c.effective = e.code == ql::kErrorSuccess;
    return c;
}

// The state before of a value the call changed.
void PriorValue(const ql::StepEvent& e, ql::RecordedChange* c) {
    c->priorPresent = e.before.kind == ql::PlaceKind::Value;
    if (!c->priorPresent) return;
    c->priorType = e.before.number;
    c->priorData = e.before.data;
}

ql::RecordedChange OfService(ql::ChangeKind kind, const ql::StepEvent& e) {
    ql::RecordedChange c;
    c.kind = kind;
    c.service = e.place.name;
    c.result = e.code;
    c.effective = e.code == ql::kErrorSuccess;
    return c;
}

}  // namespace

std::vector<ql::RecordedChange> ChangesOfCalls(const ql::StepEvent& e) {
    using K = ql::ChangeKind;
    std::vector<ql::RecordedChange> out;
    if (!e.step || e.leftOut) return out;
    const ql::Step& s = *e.step;
    const std::string value = s.value ? s.value : "";
    switch (e.call) {
        case ql::StepCall::None:
        case ql::StepCall::Read:
        case ql::StepCall::ManagerFailed: break;
        case ql::StepCall::OpenFailed:
            if (e.place.kind == ql::StepPlace::Kind::Service) {
                out.push_back(OfService(K::OpenForChange, e));
            } else {
                out.push_back(At(K::OpenForChange, e, e.unopened));
            }
            out.back().effective = false;
            break;
        case ql::StepCall::SetValue:
        case ql::StepCall::CreateKeys:
            for (std::size_t i = 0; i < e.keys.size(); ++i) {
                ql::RecordedChange c = At(K::CreateKey, e, e.keys[i]);
                const bool failed = e.call == ql::StepCall::CreateKeys && i + 1 == e.keys.size() && e.code != 0;
                // A write's path lacked each key it made; a chain opens those there.
                c.priorPresent = s.kind == ql::StepKind::KeyChain && i < e.keysThere;
                c.result = failed ? e.code : ql::kErrorSuccess;
                c.effective = !failed && !c.priorPresent;
                out.push_back(std::move(c));
            }
            if (e.call == ql::StepCall::SetValue) {
                ql::RecordedChange c = At(K::SetValue, e, s.key);
                c.value = value;
                c.type = s.type;
                if (e.data && e.size) {
                    const auto* b = static_cast<const std::uint8_t*>(e.data);
                    c.data.assign(b, b + e.size);
                }
                PriorValue(e, &c);
                out.push_back(std::move(c));
            }
            break;
        case ql::StepCall::DeleteValue: {
            ql::RecordedChange c = At(K::DeleteValue, e, s.key);
            c.value = value;
            PriorValue(e, &c);
            out.push_back(std::move(c));
            break;
        }
        case ql::StepCall::DeleteKey: {
            ql::RecordedChange c = At(K::DeleteKey, e, e.place.key);
            c.priorPresent = e.before.kind == ql::PlaceKind::Key;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepCall::SetStartType: {
            ql::RecordedChange c = OfService(K::SetStartType, e);
            c.startType = s.type;
            c.priorPresent = e.before.kind == ql::PlaceKind::StartType;
            if (c.priorPresent) c.priorStartType = e.before.number;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepCall::StopService: {
            // The converging policy leaves out a stop of a stopped service: a
            // stop that is made finds it running.
            ql::RecordedChange c = OfService(K::StopService, e);
            c.priorPresent = true;
            out.push_back(std::move(c));
            break;
        }
        case ql::StepCall::StartService: out.push_back(OfService(K::StartService, e)); break;
        case ql::StepCall::StartProgram: {
            ql::RecordedChange c;
            c.kind = K::StartProgram;
            c.file = e.program.file;
            c.parameters = e.program.parameters;
            c.hasDirectory = e.program.hasDirectory;
            c.directory = e.program.directory;
            c.result = e.code;
            c.effective = e.changed;
            out.push_back(std::move(c));
            break;
        }
    }
    return out;
}

void StepReport::OnStep(const ql::StepEvent& e) {
    if (!e.step) return;
    if (e.leftOut) {
        for (ql::RecordedChange& c : ChangesOfStep(e)) {
            c.alreadySo = true;
            m_log.AddAlready(std::move(c));
        }
        return;
    }
    Report& report = m_log.GetReport();
    const std::string service = e.place.name;
    if (e.call == ql::StepCall::ManagerFailed) report.Call("open the service manager", e.code);
    if (e.call == ql::StepCall::Read && e.step->kind == ql::StepKind::SetStartType) {
        report.Call("read the configuration of service " + service, e.code);
    }
    for (ql::RecordedChange& c : ChangesOfCalls(e)) {
        const bool program = c.kind == ql::ChangeKind::StartProgram;
        // A program that does not start is refused whatever the code says.
        m_log.Add(std::move(c), program);
        if (program && e.changed) report.ProgramStarted();
    }
    // The engine waits its time after a program, started or not.
    if (e.step->kind == ql::StepKind::StartProgram && e.program.waitMs) {
        ql::RecordedChange w;
        w.kind = ql::ChangeKind::Wait;
        w.milliseconds = e.program.waitMs;
        w.effective = true;
        m_log.Add(std::move(w));
    }
    Mirror(e, m_walked);
}

}  // namespace qlcli
