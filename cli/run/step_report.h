// What apply and restore report of the engine's walk: each step's calls as
// the walk tells them (the place, the state before, the call and the
// system's code), as report lines, log entries and the record of the run;
// each step left out as already so, as such.
#pragma once
#include <vector>

#include "base/change_record.h"
#include "cli/run/report.h"
#include "engine/step_walk.h"
#include "platform/overlay/state_overlay.h"

namespace qlcli {

// The changes a step's calls made, as the record holds them, with the
// system's answers: a write's missing keys one by one, then the write; a
// key chain's keys (creating those that were there only opened them); a
// failed open for the change. A step that made no change call (left out,
// or a read) has none here.
std::vector<ql::RecordedChange> ChangesOfCalls(const ql::StepEvent& e);

class StepReport : public ql::IStepObserver {
public:
    // walked: the system as the walk leaves it, where the walk reads each
    // place before its step: every change the walk makes is made in it too.
    StepReport(ChangeLog& log, ql::OverlayRegistry& walked) : m_log(log), m_walked(walked) {}
    bool WantsBefore() const override { return true; }
    void OnStep(const ql::StepEvent& e) override;

private:
    ChangeLog& m_log;
    ql::OverlayRegistry& m_walked;
};

}  // namespace qlcli
