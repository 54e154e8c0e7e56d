#include "cli/run/recording.h"

#include "cli/formats/call_facts.h"
#include "cli/formats/change_text.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"
#include "base/error_codes.h"

namespace qlcli {

namespace {


// SERVICE_CHANGE_CONFIG, SERVICE_START, SERVICE_STOP
constexpr std::uint32_t kServiceChangeRights = 0x0002 | 0x0010 | 0x0020;

// The platform's code for the call that just failed. A failure whose reason
// the platform did not give still is one.
long FailureCode(const std::function<long()>& lastError) {
    const long code = lastError ? lastError() : 0;
    return code != 0 ? code : -1;
}

}  // namespace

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

// --- registry ---

bool RecordingRegistry::IsThere(ql::RegKey parent, const char* name) {
    const KeyPlace place = Below(m_open.Of(parent), name);
    if (place.root == 0) return false;
    ql::RegKey probe = 0;
    if (m_priors.OpenKey(place.root, place.path.c_str(), ql::kKeyRead, &probe) != ql::kErrorSuccess) return false;
    m_priors.CloseKey(probe);
    return true;
}

void RecordingRegistry::Before(const ql::RegistryCall& call) {
    using Op = ql::RegistryCall::Op;
    if (call.op == Op::Set || call.op == Op::DeleteValue) {
        // The value as it is, for the record of what the call changed; read
        // through a key of its own, as the engine's handle may lack the right
        // to read.
        m_priorPresent = false;
        m_priorData.clear();
        const KeyPlace place = m_open.Of(call.key);
        ql::RegKey key = 0;
        if (place.root != 0 && m_priors.OpenKey(place.root, place.path.c_str(), ql::kKeyRead, &key) == ql::kErrorSuccess) {
            m_priorPresent = ReadValueNow(m_priors, key, call.name, &m_priorType, &m_priorData) == ql::kErrorSuccess;
            m_priors.CloseKey(key);
        }
    } else if (call.op == Op::DeleteKey) {
        m_priorPresent = IsThere(call.key, call.name);
    } else if (call.op == Op::Create) {
        // Whether the create makes the key or only opens it.
        m_existed = IsThere(call.key, call.name);
    } else if (call.op == Op::Close) {
        m_open.Closed(call.key);
    }
}

void RecordingRegistry::After(const ql::RegistryCall& call) {
    using Op = ql::RegistryCall::Op;
    const long r = call.result;
    switch (call.op) {
        case Op::Open: {
            const KeyPlace place = Below(m_open.Of(call.key), call.name);
            if (r == ql::kErrorSuccess) {
                m_open.Opened(*call.out, place);
            } else if (WantsChange(call.access)) {
                // The change that was to follow cannot happen; say why.
                ql::RecordedChange c = ChangeAt(ql::ChangeKind::OpenForChange, place);
                c.result = r;
                m_log.Add(std::move(c));
            }
            break;
        }
        case Op::Create: {
            const KeyPlace place = Below(m_open.Of(call.key), call.name);
            if (r == ql::kErrorSuccess) m_open.Opened(*call.out, place);
            ql::RecordedChange c = ChangeAt(ql::ChangeKind::CreateKey, place);
            c.result = r;
            c.priorPresent = m_existed;
            c.effective = r == ql::kErrorSuccess && !m_existed;
            m_log.Add(std::move(c));
            break;
        }
        case Op::Set: {
            ql::RecordedChange c = ValueWrite(m_open.Of(call.key), call.name, call.type, call.data, call.size);
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            c.priorPresent = m_priorPresent;
            c.priorType = m_priorType;
            c.priorData = m_priorData;
            m_log.Add(std::move(c));
            break;
        }
        case Op::DeleteKey: {
            ql::RecordedChange c = ChangeAt(ql::ChangeKind::DeleteKey, Below(m_open.Of(call.key), call.name));
            c.priorPresent = m_priorPresent;
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            m_log.Add(std::move(c));
            break;
        }
        case Op::DeleteValue: {
            ql::RecordedChange c = ChangeAt(ql::ChangeKind::DeleteValue, m_open.Of(call.key), call.name);
            c.priorPresent = m_priorPresent;
            c.priorType = m_priorType;
            c.priorData = m_priorData;
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            m_log.Add(std::move(c));
            break;
        }
        case Op::Query:
        case Op::Enum:
        case Op::Close: break;
    }
}

// --- services ---

long RecordingServices::Code(bool ok) const { return ok ? 0 : FailureCode(m_lastError); }

std::string RecordingServices::NameOf(ql::ScHandle h) const {
    auto it = m_names.find(h);
    return it != m_names.end() ? it->second : std::string("(unknown service)");
}

void RecordingServices::Before(const ql::ServiceCall& call) {
    if (call.op == ql::ServiceCall::Op::Close) m_names.erase(call.handle);
    if (call.op == ql::ServiceCall::Op::ChangeConfig) {
        // The start type as it is, for the record of what the call changed.
        std::vector<std::uint8_t> buffer;
        const ql::ServiceConfig* config = ReadConfigNow(Inner(), call.handle, &buffer);
        m_priorRead = config != nullptr;
        if (config) m_priorStartType = config->dwStartType;
    }
}

void RecordingServices::After(const ql::ServiceCall& call) {
    using Op = ql::ServiceCall::Op;
    const bool ok = call.result != 0;
    auto change = [&](ql::ChangeKind kind) {
        ql::RecordedChange c;
        c.kind = kind;
        c.service = NameOf(call.handle);
        c.result = Code(ok);
        c.effective = ok;
        // The converging policy leaves out a stop of a stopped service and a
        // start of a running one: a stop that is made finds it running.
        c.priorPresent = kind == ql::ChangeKind::StopService;
        return c;
    };
    switch (call.op) {
        case Op::OpenManager:
            if (!ok) m_log.GetReport().Call("open the service manager", Code(false));
            break;
        case Op::OpenService:
            if (ok) {
                m_names[call.result] = call.name ? call.name : "";
            } else if ((call.access & kServiceChangeRights) != 0) {
                ql::RecordedChange c;
                c.kind = ql::ChangeKind::OpenForChange;
                c.service = call.name ? call.name : "";
                c.result = Code(false);
                m_log.Add(std::move(c));
            }
            break;
        case Op::Start: m_log.Add(change(ql::ChangeKind::StartService)); break;
        case Op::Control:
            if (call.control != ql::kServiceControlStop) {
                m_log.GetReport().Call("send control " + std::to_string(call.control) +
                                           " to service " + NameOf(call.handle),
                                       Code(ok));
            } else {
                m_log.Add(change(ql::ChangeKind::StopService));
            }
            break;
        case Op::QueryConfig:
            // Only a change reads the configuration here; without it there is none.
            if (!ok) {
                m_log.GetReport().Call("read the configuration of service " + NameOf(call.handle),
                                       Code(false));
            }
            break;
        case Op::ChangeConfig: {
            ql::RecordedChange c = change(ql::ChangeKind::SetStartType);
            c.startType = call.startType;
            c.priorPresent = m_priorRead;
            c.priorStartType = m_priorStartType;
            m_log.Add(std::move(c));
            break;
        }
        case Op::Close: break;
    }
}

// --- system ---

bool RecordingSystem::StartProgram(const ql::StartRecord& record) {
    const bool ok = Inner().StartProgram(record);
    ql::RecordedChange c = ProgramStart(record);
    if (!ok) c.result = FailureCode(m_lastError);
    c.effective = ok;
    // A program that does not start is refused whatever the code says.
    m_log.Add(std::move(c), true);
    if (ok) m_log.GetReport().ProgramStarted();
    return ok;
}

void RecordingSystem::Sleep(std::uint32_t milliseconds) {
    ql::RecordedChange c = WaitFor(milliseconds);
    c.effective = true;
    m_log.Add(std::move(c));
    Inner().Sleep(milliseconds);
}

}  // namespace qlcli
