// Decorators over the platform seams that forward every call and report each
// changing one with the platform's own result code, so that a refused write
// shows as refused and not as the engine's unconditional "true". Reads pass
// through unreported. The Windows entry wraps the Win32 backends in them;
// tests wrap the in-memory ones.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/run/change_parts.h"
#include "cli/formats/run_facts.h"
#include "platform/companion_names.h"
#include "base/change_record.h"
#include "platform/forwarding.h"
#include "platform/platform.h"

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

// Hooks over the forwarding decorators: each changing call, and each failed
// open that a change was to follow, goes into the log with its result.
class RecordingRegistry : public ql::ForwardingRegistry {
public:
    // priors: where the state before each change is read (null: inner).
    RecordingRegistry(ql::IRegistry& inner, ChangeLog& log, ql::IRegistry* priors = nullptr)
        : ql::ForwardingRegistry(inner), m_log(log), m_priors(priors ? *priors : inner) {}

protected:
    void Before(const ql::RegistryCall& c) override;
    void After(const ql::RegistryCall& c) override;

private:
    // Whether the key name leads to below parent opens for reading.
    bool IsThere(ql::RegKey parent, const char* name);

    ChangeLog& m_log;
    ql::IRegistry& m_priors;
    KeyPlaces m_open;
    bool m_existed = false;  // the key a create is about to make was there
    // The value or key a set or delete is about to change, as it is.
    bool m_priorPresent = false;
    std::uint32_t m_priorType = 0;
    std::vector<std::uint8_t> m_priorData;
};

class RecordingServices : public ql::ForwardingServices {
public:
    // lastError gives the platform's code of the call that just failed.
    RecordingServices(ql::IServiceControl& inner, ChangeLog& log, std::function<long()> lastError)
        : ql::ForwardingServices(inner), m_log(log), m_lastError(std::move(lastError)) {}

protected:
    void Before(const ql::ServiceCall& c) override;
    void After(const ql::ServiceCall& c) override;

private:
    long Code(bool ok) const;
    std::string NameOf(ql::ScHandle h) const;

    ChangeLog& m_log;
    std::function<long()> m_lastError;
    std::map<ql::ScHandle, std::string> m_names;
    // The start type a configuration change is about to replace.
    bool m_priorRead = false;
    std::uint32_t m_priorStartType = 0;
};

class RecordingSystem : public ql::ForwardingSystem {
public:
    RecordingSystem(ql::ISystem& inner, ChangeLog& log, std::function<long()> lastError)
        : ql::ForwardingSystem(inner), m_log(log), m_lastError(std::move(lastError)) {}

    bool StartProgram(const ql::StartRecord& record) override;
    void Sleep(std::uint32_t milliseconds) override;

private:
    ChangeLog& m_log;
    std::function<long()> m_lastError;
};

// All three decorators over a platform, with the same prompts.
class RecordingPlatform {
public:
    // priors: where the registry's state before each change is read, the
    // walk's own reads of the system (null: the system itself).
    RecordingPlatform(const ql::Platform& inner, Report& report, const std::function<long()>& lastError,
                      ql::IRegistry* priors = nullptr)
        : m_log(report),
          m_registry(*inner.registry, m_log, priors),
          m_services(*inner.services, m_log, lastError),
          m_system(*inner.system, m_log, lastError),
          m_platform{&m_registry, &m_services, &m_system, inner.prompts} {}
    const ql::Platform& Get() const { return m_platform; }
    void SetTag(int tag) { m_log.SetTag(tag); }
    const ql::ChangeRecord& Record() const { return m_log.Record(); }
    void AddAlready(ql::RecordedChange c) { m_log.AddAlready(std::move(c)); }

private:
    ChangeLog m_log;
    RecordingRegistry m_registry;
    RecordingServices m_services;
    RecordingSystem m_system;
    ql::Platform m_platform;
};

}  // namespace qlcli
