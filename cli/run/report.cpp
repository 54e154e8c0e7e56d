#include "cli/run/report.h"

#include "cli/formats/call_facts.h"
#include "cli/formats/change_text.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"
#include "base/error_codes.h"

namespace qlcli {

bool IsRefusal(long code) {
    return code != 0 && code != ql::kErrorFileNotFound && code != ql::kErrorServiceAlreadyRunning &&
           code != ql::kErrorServiceDoesNotExist && code != ql::kErrorServiceNotActive;
}

void Report::Call(const std::string& change, long code, bool anyFailureIsRefusal, const CallFacts* facts) {
    ReportEntry entry = Entry(ReportEntry::Kind::Call, change);
    entry.code = code;
    if (facts) entry.facts = *facts;
    std::string line = InContext(change) + " -> " + ResultText(code);
    Outcome& o = m_contexts[m_context];
    ++o.calls;
    if (code == 0) ++o.changed;
    // A service that runs already or does not run is where a start or stop
    // wants it; every other failure leaves something undone.
    if (code != 0 && code != ql::kErrorServiceAlreadyRunning && code != ql::kErrorServiceNotActive && o.firstFailure.empty()) {
        o.firstFailure = change + " -> " + ResultText(code);
    }
    if (IsRefusal(code) || (anyFailureIsRefusal && code != 0)) {
        ++m_refusals;
        line += ", refused";
        entry.refused = true;
    }
    // Each report is one line, whatever a name in it holds.
    m_console.Out(EscapeControls(line) + "\n");
    if (facts && m_audit) m_audit(entry);
    m_entries.push_back(std::move(entry));
}

ReportEntry Report::Entry(ReportEntry::Kind kind, const std::string& text) const {
    ReportEntry entry;
    entry.kind = kind;
    entry.context = m_context;
    entry.ids = m_ids;
    entry.text = text;
    return entry;
}

std::string Report::InContext(const std::string& text) const {
    return m_context.empty() ? text : m_context + ": " + text;
}

Report::Outcome Report::OutcomeOf(const std::string& context) const {
    auto it = m_contexts.find(context);
    return it != m_contexts.end() ? it->second : Outcome();
}

CallFacts FactsOf(const ql::RecordedChange& c) { return CallFactsOf(c); }

void ChangeLog::Add(ql::RecordedChange c, bool anyFailureIsRefusal) {
    c.tag = m_tag;
    const bool onlyOpened = c.kind == ql::ChangeKind::CreateKey && c.result == 0 && !c.effective;
    if (c.kind == ql::ChangeKind::Wait) {
        m_report.Info(ChangeText(c));
    } else if (!onlyOpened) {
        const CallFacts facts = FactsOf(c);
        m_report.Call(ChangeText(c), c.result, anyFailureIsRefusal, &facts);
    }
    m_record.changes.push_back(std::move(c));
}

void Report::Already(const std::string& change, const std::string& now, const CallFacts& facts) {
    ++m_contexts[m_context].already;
    ReportEntry entry = Entry(ReportEntry::Kind::Already, change);
    entry.facts = facts;
    entry.facts.before = now;
    entry.facts.after = now;
    m_entries.push_back(std::move(entry));
    m_console.Out(InContext("already so: " + change + (now.empty() ? std::string() : " (now: " + now + ")")) + "\n");
}

void ChangeLog::AddAlready(ql::RecordedChange c) {
    c.tag = m_tag;
    CallFacts facts = FactsOf(c);
    m_report.Already(ChangeText(c), PriorText(c), facts);
    m_record.changes.push_back(std::move(c));
}

void Report::Info(const std::string& text) {
    m_entries.push_back(Entry(ReportEntry::Kind::Info, text));
    m_console.Out(EscapeControls(InContext(text)) + "\n");
}

void Report::Warn(const std::string& text) {
    m_console.Err(EscapeControls(InContext(text)) + "\n");
}

}  // namespace qlcli
