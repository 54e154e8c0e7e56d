/*
 * Turns each changing call on the registry, services and system into a recorded change with its
 * result and the state it replaced. For registry and service calls, Before reads the old state
 * into members, the call runs, and After builds the change from both; a pair must therefore finish
 * before the next one begins. ChangeLog tags the change, has Report print and count it under the
 * current context, and keeps it in the record. Handles are mapped to paths and service names as
 * they open, since later calls carry only the handle.
 */
#include "engine/run/recording.h"

#include "formats/change_text.h"
#include "formats/reg_text.h"
#include "formats/text.h"

namespace qlcli {

namespace {

// Win32 service codes that mean there was nothing to do rather than that the system said no.
constexpr long kServiceAlreadyRunning = 1056;
constexpr long kServiceDoesNotExist = 1060;
constexpr long kServiceNotActive = 1062;

// A root in any view: the view is part of the place.
bool IsRoot(ql::RegKey k) { return ql::IsRoot(k); }

// SERVICE_CHANGE_CONFIG, SERVICE_START, SERVICE_STOP
constexpr std::uint32_t kServiceChangeRights = 0x0002 | 0x0010 | 0x0020;

// One of the two rights is enough. A failed open without either is taken for a read and not
// reported.
bool WantsChange(std::uint32_t access) {
    return (access & (ql::kKeySetValue | ql::kKeyCreateSubKey)) != 0;
}

}  // namespace

// Access denied (5) is a refusal and 1060 is not. The -1 used for a failure without a reason
// counts as one.
bool IsRefusal(long code) {
    return code != 0 && code != ql::kErrorFileNotFound && code != kServiceAlreadyRunning &&
           code != kServiceDoesNotExist && code != kServiceNotActive;
}

// Prints, counts and stores one call. Refusals and first failures are separate measures: 1060 sets
// firstFailure but is no refusal, 1056 is neither, and 5 is both.
void Report::Call(const std::string& change, long code, bool anyFailureIsRefusal, const CallFacts* facts) {
    ReportEntry entry;
    entry.kind = ReportEntry::Kind::Call;
    entry.context = m_context;
    entry.ids = m_ids;
    entry.text = change;
    entry.code = code;
    if (facts) entry.facts = *facts;
    std::string line = m_context.empty() ? change : m_context + ": " + change;
    line += " -> " + ResultText(code);
    // Creates the outcome on the first call of a context; an empty context has one of its own.
    Outcome& o = m_contexts[m_context];
    ++o.calls;
    if (code == 0) ++o.changed;
    // A service that runs already or does not run is where a start or stop
    // wants it; every other failure leaves something undone.
    if (code != 0 && code != kServiceAlreadyRunning && code != kServiceNotActive && o.firstFailure.empty()) {
        o.firstFailure = change + " -> " + ResultText(code);
    }
    // With the flag set, codes that IsRefusal lets pass count too, such as a program file that is
    // not found.
    if (IsRefusal(code) || (anyFailureIsRefusal && code != 0)) {
        ++m_refusals;
        line += ", refused";
        entry.refused = true;
    }
    // Each report is one line, whatever a name in it holds.
    m_console.Out(EscapeControls(line) + "\n");
    // Runs after the refused mark is set and before the entry is moved away. Calls without facts
    // never reach the audit.
    if (facts && m_audit) m_audit(entry);
    m_entries.push_back(std::move(entry));
}

// Looks up without inserting, so asking about a context that made no call gives zeros and adds
// nothing.
Report::Outcome Report::OutcomeOf(const std::string& context) const {
    auto it = m_contexts.find(context);
    return it != m_contexts.end() ? it->second : Outcome();
}

// Describes a change as place, before and after. A failed change to a value, key or service leaves
// its place as it was, so after repeats before.
CallFacts FactsOf(const ql::RecordedChange& narrow) {
    using K = ql::ChangeKind;
    const ql::RecordedChange c = WithUtf8Names(narrow);
    CallFacts f;
    const std::string before = PriorText(c);
    // Creating a key that exists returns 0 with effective false, yet the key is there afterwards;
    // the second test makes that read "present" and not as a failure.
    const bool done = c.effective || (c.kind == K::CreateKey && c.result == 0);
    switch (c.kind) {
        case K::SetValue:
            f.place = KeyText(c.root, c.key) + " [" + c.value + "]";
            f.after = done ? ValueText(c.type, c.data, 48) : before;
            break;
        case K::DeleteValue:
            f.place = KeyText(c.root, c.key) + " [" + c.value + "]";
            f.after = done ? "missing" : before;
            break;
        case K::CreateKey:
            f.place = KeyText(c.root, c.key);
            f.after = done ? "present" : before;
            break;
        case K::DeleteKey:
            f.place = KeyText(c.root, c.key);
            f.after = done ? "missing" : before;
            break;
        case K::SetStartType:
            f.place = "service " + c.service;
            f.after = done ? StartTypeText(c.startType) : before;
            break;
        case K::StopService:
            f.place = "service " + c.service;
            f.after = done ? "not running" : before;
            break;
        case K::StartService:
            f.place = "service " + c.service;
            f.after = done ? "running" : before;
            break;
        case K::OpenForChange:
            // A failed open fills only one of the two, so an empty service name means a registry
            // key. After stays empty, since the change itself was never tried.
            f.place = c.service.empty() ? KeyText(c.root, c.key) : "service " + c.service;
            break;
        case K::StartProgram:
            f.place = "program " + c.file;
            // A start has no earlier state to fall back on, so failure gets words of its own.
            f.after = done ? "started" : "not started";
            break;
        case K::Wait: break;
    }
    f.before = before;
    return f;
}

void ChangeLog::Add(ql::RecordedChange c, bool anyFailureIsRefusal) {
    c.tag = m_tag;
    // A create that failed has a nonzero result and is still reported.
    const bool onlyOpened = c.kind == ql::ChangeKind::CreateKey && c.result == 0 && !c.effective;
    if (c.kind == ql::ChangeKind::Wait) {
        // A wait goes out as information, so it adds nothing to the calls or changes of the
        // context.
        m_report.Info(ChangeText(c));
    } else if (!onlyOpened) {
        const CallFacts facts = FactsOf(c);
        m_report.Call(ChangeText(c), c.result, anyFailureIsRefusal, &facts);
    }
    // Must stay last: the texts and facts above are read from c before it is moved.
    m_record.changes.push_back(std::move(c));
}

// Before and after both become the present state, whatever the facts said, as nothing was touched.
// Only the already count goes up; calls, refusals and the audit are left alone.
void Report::Already(const std::string& change, const std::string& now, const CallFacts& facts) {
    ++m_contexts[m_context].already;
    ReportEntry entry;
    entry.kind = ReportEntry::Kind::Already;
    entry.context = m_context;
    entry.ids = m_ids;
    entry.text = change;
    entry.facts = facts;
    entry.facts.before = now;
    entry.facts.after = now;
    m_entries.push_back(std::move(entry));
    m_console.Out((m_context.empty() ? std::string() : m_context + ": ") + "already so: " + change +
                  (now.empty() ? std::string() : " (now: " + now + ")") + "\n");
}

// The caller must have filled the prior fields of c, because the "now" text is made from them.
void ChangeLog::AddAlready(ql::RecordedChange c) {
    c.tag = m_tag;
    CallFacts facts = FactsOf(c);
    m_report.Already(ChangeText(c), PriorText(c), facts);
    m_record.changes.push_back(std::move(c));
}

// Kept among the entries under their default kind, but not counted in the outcome.
void Report::Info(const std::string& text) {
    ReportEntry entry;
    entry.context = m_context;
    entry.ids = m_ids;
    entry.text = text;
    m_entries.push_back(std::move(entry));
    m_console.Out(EscapeControls(m_context.empty() ? text : m_context + ": " + text) + "\n");
}

// Printed only; no entry is stored, so a warning does not show up in Entries.
void Report::Warn(const std::string& text) {
    m_console.Err(EscapeControls(m_context.empty() ? text : m_context + ": " + text) + "\n");
}

// --- registry ---

RecordingRegistry::Place RecordingRegistry::PlaceOf(ql::RegKey key) const {
    // A root has an empty path. A handle that was never filed gives root 0 and "?", and Before
    // takes root 0 as the sign not to read.
    if (IsRoot(key)) return Place{key, std::string()};
    auto it = m_open.find(key);
    if (it != m_open.end()) return it->second;
    return Place{0, "?"};
}

// A null or empty sub names the key itself. "A" with "B\C" gives "A\B\C", and an empty path with
// "A" gives "A" without a leading backslash.
RecordingRegistry::Place RecordingRegistry::Below(const Place& p, const char* sub) {
    Place r = p;
    if (sub && *sub) r.path = r.path.empty() ? sub : r.path + "\\" + sub;
    return r;
}

ql::RecordedChange RecordingRegistry::Change(ql::ChangeKind kind, const Place& p) const {
    ql::RecordedChange c;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    return c;
}

// Collects what After can no longer find out once the call has run. Its own reads go to Inner(),
// so they do not pass through these hooks and leave nothing in the log.
void RecordingRegistry::Before(const ql::RegistryCall& call) {
    using Op = ql::RegistryCall::Op;
    if (call.op == Op::Set || call.op == Op::DeleteValue) {
        // The value as it is, for the record of what the call changed; read
        // through a key of its own, as the engine's handle may lack the right
        // to read.
        m_priorPresent = false;
        // Cleared so that data of an earlier call cannot be taken for this one. The type is not
        // reset and counts only when m_priorPresent is set.
        m_priorData.clear();
        const Place place = PlaceOf(call.key);
        ql::RegKey key = 0;
        if (place.root != 0 && Inner().OpenKey(place.root, place.path.c_str(), ql::kKeyRead, &key) == ql::kErrorSuccess) {
            // The value can grow between asking for its size and reading it. More data then means
            // asking for the size again, four times at most, so a value that keeps changing cannot
            // hold the loop.
            for (int attempt = 0; attempt < 4; ++attempt) {
                std::uint32_t size = 0;
                if (Inner().QueryValue(key, call.name, &m_priorType, nullptr, &size) != ql::kErrorSuccess) break;
                // An empty value still gets one byte, so that data() is a real pointer and the
                // call is not taken for another size query. The resize to got below brings it back
                // to zero bytes.
                m_priorData.assign(size ? size : 1, 0);
                std::uint32_t got = size;
                const long r = Inner().QueryValue(key, call.name, &m_priorType, m_priorData.data(), &got);
                if (r == ql::kErrorMoreData) continue;
                if (r == ql::kErrorSuccess) {
                    m_priorData.resize(got);
                    m_priorPresent = true;
                }
                break;
            }
            Inner().CloseKey(key);
        }
    } else if (call.op == Op::DeleteKey) {
        // Only whether the key was there is kept, not what it held.
        m_priorPresent = false;
        ql::RegKey probe = 0;
        if (Inner().OpenKey(call.key, call.name, ql::kKeyRead, &probe) == ql::kErrorSuccess) {
            m_priorPresent = true;
            Inner().CloseKey(probe);
        }
    } else if (call.op == Op::Create) {
        // Whether the create makes the key or only opens it.
        m_existed = false;
        // Has to be asked before the create, since afterwards the key exists in either case.
        ql::RegKey probe = 0;
        if (Inner().OpenKey(call.key, call.name, ql::kKeyRead, &probe) == ql::kErrorSuccess) {
            m_existed = true;
            Inner().CloseKey(probe);
        }
    } else if (call.op == Op::Close) {
        // Dropped before the close goes through, because the system may give the same handle
        // number to the next key.
        m_open.erase(call.key);
    }
}

// Files new handles and logs the changes. The call's pointers are used only here, so whatever the
// record needs is copied.
void RecordingRegistry::After(const ql::RegistryCall& call) {
    using Op = ql::RegistryCall::Op;
    const long r = call.result;
    switch (call.op) {
        case Op::Open: {
            const Place place = Below(PlaceOf(call.key), call.name);
            if (r == ql::kErrorSuccess) {
                // Handles opened for reading are filed too, since keys opened below them get their
                // path from here.
                m_open[*call.out] = place;
            } else if (WantsChange(call.access)) {
                // The change that was to follow cannot happen; say why.
                ql::RecordedChange c = Change(ql::ChangeKind::OpenForChange, place);
                c.result = r;
                m_log.Add(std::move(c));
            }
            break;
        }
        case Op::Create: {
            const Place place = Below(PlaceOf(call.key), call.name);
            if (r == ql::kErrorSuccess) m_open[*call.out] = place;
            ql::RecordedChange c = Change(ql::ChangeKind::CreateKey, place);
            c.result = r;
            c.priorPresent = m_existed;
            // An existing key gives priorPresent true and effective false, which ChangeLog::Add
            // records without a report; a new key gives the reverse.
            c.effective = r == ql::kErrorSuccess && !m_existed;
            m_log.Add(std::move(c));
            break;
        }
        case Op::Set: {
            ql::RecordedChange c = Change(ql::ChangeKind::SetValue, PlaceOf(call.key));
            c.value = call.name ? call.name : "";
            c.type = call.type;
            // Null data or size 0 leaves c.data empty. Otherwise the bytes are copied, as the
            // buffer belongs to the caller.
            if (call.data && call.size) {
                const auto* p = static_cast<const std::uint8_t*>(call.data);
                c.data.assign(p, p + call.size);
            }
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            // The prior fields are those Before has just read for this same call.
            c.priorPresent = m_priorPresent;
            c.priorType = m_priorType;
            c.priorData = m_priorData;
            m_log.Add(std::move(c));
            break;
        }
        case Op::DeleteKey: {
            // The key that goes is the one named below the handle, not the handle's own.
            ql::RecordedChange c =
                Change(ql::ChangeKind::DeleteKey, Below(PlaceOf(call.key), call.name));
            c.priorPresent = m_priorPresent;
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            m_log.Add(std::move(c));
            break;
        }
        case Op::DeleteValue: {
            ql::RecordedChange c = Change(ql::ChangeKind::DeleteValue, PlaceOf(call.key));
            c.value = call.name ? call.name : "";
            c.priorPresent = m_priorPresent;
            c.priorType = m_priorType;
            c.priorData = m_priorData;
            c.result = r;
            c.effective = r == ql::kErrorSuccess;
            m_log.Add(std::move(c));
            break;
        }
        // Reads leave no record, and a close was dealt with in Before.
        case Op::Query:
        case Op::Enum:
        case Op::Close: break;
    }
}

// --- services ---

long RecordingServices::Code(bool ok) const {
    // Turns success or failure into a result code. The platform's last error belongs to the latest
    // failed call, so it must be asked for before another call replaces it. With no lastError
    // function, or one that gives 0, a failure becomes -1 and cannot pass for success.
    if (ok) return 0;
    const long code = m_lastError ? m_lastError() : 0;
    // A failure whose reason the platform did not give still is one.
    return code != 0 ? code : -1;
}

std::string RecordingServices::NameOf(ql::ScHandle h) const {
    auto it = m_names.find(h);
    return it != m_names.end() ? it->second : std::string("(unknown service)");
}

void RecordingServices::Before(const ql::ServiceCall& call) {
    // Same reason as for registry keys: a handle number given out again must not carry the old
    // name.
    if (call.op == ql::ServiceCall::Op::Close) m_names.erase(call.handle);
    if (call.op == ql::ServiceCall::Op::ChangeConfig) {
        // The start type as it is, for the record of what the call changed.
        std::vector<std::uint8_t> buffer(8192);
        std::uint32_t needed = 0;
        m_priorRead = Inner().QueryConfig(call.handle, reinterpret_cast<ql::ServiceConfig*>(buffer.data()),
                                          static_cast<std::uint32_t>(buffer.size()), &needed);
        // A needed size above the buffer tells a short buffer from other failures. If 9000 bytes
        // are needed, the buffer grows from 8192 to 9000 and is read once more; a read refused
        // with needed still 0 is not repeated.
        if (!m_priorRead && needed > buffer.size()) {
            buffer.resize(needed);
            m_priorRead = Inner().QueryConfig(call.handle, reinterpret_cast<ql::ServiceConfig*>(buffer.data()),
                                              needed, &needed);
        }
        // After a failed read the start type of an earlier call stays in the member, so it counts
        // only together with m_priorRead.
        if (m_priorRead) m_priorStartType = reinterpret_cast<ql::ServiceConfig*>(buffer.data())->dwStartType;
    }
}

void RecordingServices::After(const ql::ServiceCall& call) {
    using Op = ql::ServiceCall::Op;
    // For the open calls the result is the handle itself, so zero means failure there as well.
    const bool ok = call.result != 0;
    auto change = [&](ql::ChangeKind kind) {
        ql::RecordedChange c;
        c.kind = kind;
        c.service = NameOf(call.handle);
        c.result = Code(ok);
        c.effective = ok;
        // The converging layer leaves out a stop of a stopped service and a
        // start of a running one: a stop that is made finds it running.
        c.priorPresent = kind == ql::ChangeKind::StopService;
        return c;
    };
    switch (call.op) {
        case Op::OpenManager:
            // Reported without facts and not added to the record: no service is named yet, so
            // there is no place to speak of.
            if (!ok) m_log.GetReport().Call("open the service manager", Code(false));
            break;
        case Op::OpenService:
            if (ok) {
                // Later calls bring only the handle; this is where their service name comes from.
                m_names[call.result] = call.name ? call.name : "";
            } else if ((call.access & kServiceChangeRights) != 0) {
                // The change that was to follow cannot happen, so the failed open is logged in its
                // place. A failed open that asked for none of the change, start or stop rights
                // stays silent.
                ql::RecordedChange c;
                c.kind = ql::ChangeKind::OpenForChange;
                c.service = call.name ? call.name : "";
                c.result = Code(false);
                m_log.Add(std::move(c));
            }
            break;
        case Op::Start: m_log.Add(change(ql::ChangeKind::StartService)); break;
        case Op::Control:
            // Only a stop is a recorded change. Other controls get a report line and count as
            // calls, but are missing from the record and the audit.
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
            // Replaces the value set by the helper: here it says whether Before could read the old
            // start type.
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
    const bool ok = m_inner.StartProgram(record);
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::StartProgram;
    c.file = record.lpFile ? record.lpFile : "";
    c.parameters = record.lpParameters ? record.lpParameters : "";
    // Keeps a null directory apart from an empty one, which the string alone could not do.
    c.hasDirectory = record.lpDirectory != nullptr;
    c.directory = record.lpDirectory ? record.lpDirectory : "";
    if (!ok) {
        c.result = m_lastError ? m_lastError() : 0;
        // A failure must not be recorded with result 0, which would read as success.
        if (c.result == 0) c.result = -1;
    }
    c.effective = ok;
    // A program that does not start is refused whatever the code says.
    m_log.Add(std::move(c), true);
    // Marks the context current at this moment, the same one the line above was reported under.
    if (ok) m_log.GetReport().ProgramStarted();
    return ok;
}

// Logged before the pause, so the report shows the wait while it is going on. It has no result to
// check, hence effective is simply true.
void RecordingSystem::Sleep(std::uint32_t milliseconds) {
    ql::RecordedChange c;
    c.kind = ql::ChangeKind::Wait;
    c.milliseconds = milliseconds;
    c.effective = true;
    m_log.Add(std::move(c));
    m_inner.Sleep(milliseconds);
}

}  // namespace qlcli
