// The report of a changing command: each changing call on standard output
// with the system's own code for it, so that a refused write shows as
// refused and not as the engine's unconditional "true", each line to the
// logs, and the record of every change made.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/formats/run_facts.h"
#include "platform/companion_names.h"
#include "base/change_record.h"

namespace qlcli {

// Whether a failed call means the system refused a change, rather than that
// there was nothing to change (a missing value, a service that is not
// installed, does not run or runs already).
bool IsRefusal(long code);

// Writes the report lines on standard output and counts refusals.
class Report {
public:
    explicit Report(IConsole& console) : m_console(console) {}
    // The words in front of each line: "apply 4", "undo".
    void SetContext(const std::string& context) { m_context = context; }
    // The ids the next lines are about.
    void SetIds(std::vector<int> ids) { m_ids = std::move(ids); }
    const std::vector<int>& Ids() const { return m_ids; }
    // One call and its result: "<context>: <change> -> <code> (<meaning>)".
    // A program that does not start is refused whatever the code says.
    // A call made with facts changed (or tried to change) the system: it
    // goes to the audit.
    void Call(const std::string& change, long code, bool anyFailureIsRefusal = false,
              const CallFacts* facts = nullptr);
    // Every changing call as it is made, with its facts.
    using Audit = std::function<void(const ReportEntry&)>;
    void SetAudit(Audit audit) { m_audit = std::move(audit); }
    const std::vector<ReportEntry>& Entries() const { return m_entries; }
    void Info(const std::string& text);
    // A call left out because its place is already so: reported, counted,
    // and no failure.
    void Already(const std::string& change, const std::string& now, const CallFacts& facts = CallFacts());
    // Something the admin should look at: on standard error, with the
    // context in front.
    void Warn(const std::string& text);
    int Refusals() const { return m_refusals; }
    // A program the context started runs on after the call returns.
    void ProgramStarted() { m_contexts[m_context].startedProgram = true; }

    // What the calls of one context came to: how many changing calls it
    // made, its first call that left something undone (empty when none
    // did; "not found" and "not installed" do) and whether it started a
    // program.
    struct Outcome {
        int calls = 0;
        int changed = 0;  // calls that succeeded: each changed something
        int already = 0;  // calls left out as already so
        std::string firstFailure;
        bool startedProgram = false;
    };
    Outcome OutcomeOf(const std::string& context) const;

private:
    // An entry of kind about text, with the context and ids it is made in.
    ReportEntry Entry(ReportEntry::Kind kind, const std::string& text) const;
    // text with the context in front: "<context>: <text>".
    std::string InContext(const std::string& text) const;

    IConsole& m_console;
    std::string m_context;
    std::vector<int> m_ids;
    Audit m_audit;
    std::vector<ReportEntry> m_entries;
    int m_refusals = 0;
    std::map<std::string, Outcome> m_contexts;
};

// What a recorded call did to its place, in the words of the report.
CallFacts FactsOf(const ql::RecordedChange& c);

// Every changing call goes to the record (with its real result, tagged as
// the caller says) and is reported as it is made.
class ChangeLog {
public:
    explicit ChangeLog(Report& report) : m_report(report) {}
    void SetTag(int tag) { m_tag = tag; }
    // Records and reports; a change that only opened what was there is
    // recorded and not reported.
    void Add(ql::RecordedChange c, bool anyFailureIsRefusal = false);
    // A step the converging policy left out, as its change.
    void AddAlready(ql::RecordedChange c);
    Report& GetReport() { return m_report; }
    const ql::ChangeRecord& Record() const { return m_record; }

private:
    Report& m_report;
    ql::ChangeRecord m_record;
    int m_tag = -1;
};

}  // namespace qlcli
