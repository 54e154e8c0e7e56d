#include "cli/cli_main.h"

#include <algorithm>
#include <map>
#include <memory>
#include <cstdio>
#include <new>
#include <set>
#include <stdexcept>

#include "cli/arguments.h"
#include "cli/run/audit_log.h"
#include "cli/run/backup_capture.h"
#include "cli/formats/backup_auth.h"
#include "cli/formats/backup_format.h"
#include "cli/formats/change_text.h"
#include "cli/run/converge_run.h"
#include "cli/run/effect.h"
#include "cli/gpo_command.h"
#include "cli/restore_point.h"
#include "cli/run_records.h"
#include "cli/formats/plan_json.h"
#include "cli/run/report.h"
#include "cli/run/step_report.h"
#include "cli/run/step_changes.h"
#include "cli/formats/regedit_writer.h"
#include "cli/formats/result_json.h"
#include "cli/selection.h"
#include "cli/formats/text.h"
#include "cli/status.h"
#include "cli/undo.h"
#include "cli/run/verdict.h"
#include "engine/catalog.h"
#include "cli/run/catalog_texts.h"

namespace qlcli {

namespace {

const char kProgram[] = "quietlynx-cli";

// A program the engine starts runs on after the start returns (the account
// deletion is never waited for); its effect is looked for this long.
constexpr std::uint32_t kProgramWaitMs = 10000;
constexpr std::uint32_t kProgramPollMs = 500;

// An error is one line, whatever a file name or a backup's text in it holds.
int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err(std::string(kProgram) + ": " + EscapeControls(message) + "\n");
    return code;
}

// --quiet: the report lines are dropped, the summary and every error stay.
class QuietConsole : public IConsole {
public:
    explicit QuietConsole(IConsole& inner) : m_inner(inner) {}
    void Out(const std::string&) override {}
    void Err(const std::string& text) override { m_inner.Err(text); }
    void OutDocument(const std::string& text, Document kind) override { m_inner.OutDocument(text, kind); }
    long OutFailure() const override { return m_inner.OutFailure(); }

private:
    IConsole& m_inner;
};

std::string IdList(const std::vector<TweakId>& ids) {
    std::string list;
    for (TweakId id : ids) list += (list.empty() ? "" : " ") + std::to_string(id);
    return list;
}

std::string Calls(int n) { return std::to_string(n) + (n == 1 ? " call" : " calls"); }

// The ids once each, in the order first given.
std::vector<TweakId> Distinct(const std::vector<TweakId>& ids) {
    std::vector<TweakId> out;
    for (TweakId id : ids) {
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

// The envelope's head of a document: this program, computer, user and
// time, the run recorded (empty: none) and the exit code.
EnvelopeHead HeadOf(CliEnv& env, const std::string& command, int code, const std::string& run = std::string()) {
    const Identity who = env.identity ? env.identity() : Identity();
    EnvelopeHead head;
    head.command = command;
    head.version = env.version;
    head.computer = who.computer;
    head.user = who.user;
    head.time = who.time;
    head.run = run;
    head.exitCode = code;
    return head;
}

ql::ChangeRecord DryRun(const std::vector<TweakId>& ids, CliEnv& env,
                        std::shared_ptr<ql::HeldKeys> held = nullptr) {
    return DryRunApply(ids, env.platform, *env.probe, env.lastError, std::move(held));
}

// The system as the command first read it: every read through it is of the
// keys the command's overlays hold, each read from the system once.
struct HeldSystem {
    HeldSystem(CliEnv& env, std::shared_ptr<ql::HeldKeys> held = std::make_shared<ql::HeldKeys>())
        : keys(held), plain(env.platform, *env.probe, env.lastError, held) {}
    std::shared_ptr<ql::HeldKeys> keys;
    ql::StateOverlay plain;
};

// What the ids of a changing command came to, read back from the system:
// changed (in effect or back, and a call changed something), already so (no
// call was needed), not reached, or not for this command here.
struct IdRecap {
    std::vector<TweakId> changed, already, missed, notApplicable;
    std::vector<std::string> reasons;  // "ID (why)", one per missed id
    void Miss(TweakId id, const std::string& why) {
        missed.push_back(id);
        reasons.push_back(std::to_string(id) + " (" + why + ")");
    }
};

std::string Counted(const char* word, const std::vector<TweakId>& ids) {
    std::string part = std::string(word) + " " + std::to_string(ids.size());
    return ids.empty() ? part : part + " (" + IdList(ids) + ")";
}

// The recap, the last line on standard output ("apply: changed 1 (4),
// already 2 (1 10), not reached 1 (21), n/a 1 (27)"), and the exit code: 1,
// with the missed ids and their reasons on standard error, or else the
// refusals.
int Conclude(CliEnv& env, const char* verb, const IdRecap& r, const Report& report, bool json,
             std::string* recapText = nullptr) {
    std::string recap = std::string(verb) + ": " + Counted("changed", r.changed) + ", " +
                        Counted("already", r.already) + ", " + Counted("not reached", r.missed) + ", " +
                        Counted("n/a", r.notApplicable);
    if (report.Refusals() > 0) recap += "; " + Calls(report.Refusals()) + " refused";
    if (recapText) *recapText = recap.substr(std::string(verb).size() + 2);
    // With --json the document carries the recap.
    if (!json) env.console->Out(recap + "\n");
    if (r.missed.empty() && report.Refusals() == 0) return kExitDone;
    std::string error = std::string(verb) + ": ";
    if (!r.reasons.empty()) {
        error += "not reached: ";
        for (std::size_t i = 0; i < r.reasons.size(); ++i) error += (i ? "; " : "") + r.reasons[i];
    } else {
        error += "the system refused " + Calls(report.Refusals()) + "; see the lines marked \"refused\"";
    }
    return Fail(env, kExitRefused, error);
}

// The verdict on one id, from a converged walk of it alone over the system
// as held.
IdVerdict VerdictNow(TweakId id, CliEnv& env, HeldSystem& held, ql::ChangeRecord* record) {
    const std::vector<TweakId> one{id};
    *record = ConvergedDryRun(one, env.platform, *env.probe, env.lastError, held.keys);
    ql::ScopedPlatform plain(held.plain.Get());
    return Verdicts(one, *record, *env.probe).front();
}

std::string PendingText(const IdVerdict& v) {
    if (v.changes.empty()) return std::string();
    std::string text = ChangeText(*v.changes.front());
    if (v.changes.size() > 1) text += " (and " + std::to_string(v.changes.size() - 1) + " more)";
    return text;
}

enum class Goal { InEffect, DefaultBack };

// The system's restore points, unless the command is told to set none.
ql::IRestorePoint* RestorePointFor(const Arguments& a, CliEnv& env) {
    return a.noRestorePoint ? nullptr : env.restorePoint;
}

// Whether a changing call was made at all (refused ones too: they may have
// done part of their work).
bool ChangedAnything(const Report& report) {
    for (const ReportEntry& e : report.Entries()) {
        if (e.kind == ReportEntry::Kind::Call) return true;
    }
    return false;
}

// What a changing command needs besides its report: the audit log, and for
// --json the state of each id before and what each came to.
struct RunOutput {
    bool json = false;
    AuditLog* audit = nullptr;
    std::unique_ptr<AuditLog> log;
    // The records folder, opened; empty without one.
    std::string recordsFolder;
    std::unique_ptr<RunRecords> records;
    std::string recap;  // the recap line without the command's name
    // Every line of the report that the logs keep, to each of them.
    void Audit(const ReportEntry& e) {
        if (audit) audit->Write(e);
        if (records && records->Log()) records->Log()->Write(e);
    }
    int Lost() const {
        return (audit ? audit->Lost() : 0) + (records && records->Log() ? records->Log()->Lost() : 0);
    }
    std::map<TweakId, std::string> before;
    std::vector<IdResult> results;
    void Result(TweakId id, const std::string& after, const char* outcome, const std::string& why = std::string()) {
        IdResult r;
        r.id = id;
        auto b = before.find(id);
        if (b != before.end()) r.before = b->second;
        r.after = after;
        r.outcome = outcome;
        r.why = why;
        results.push_back(std::move(r));
    }
};

// The audit log, opened once the command is known to run and before its
// first change: a command refused before then leaves no log behind, and a
// change that cannot be logged is not made. False, with the error printed,
// when the file cannot be opened or is refused.
bool OpenLog(const Arguments& a, CliEnv& env, RunOutput& out) {
    if (!a.hasLog) return true;
    std::string why;
    std::unique_ptr<IAppendFile> file = env.files->OpenAppend(a.logFile, &why);
    if (!file) {
        Fail(env, kExitUsage,
             "cannot open log file " + a.logFile + " for appending" + (why.empty() ? "" : ": " + why) +
                 "; nothing was changed");
        return false;
    }
    out.log.reset(new AuditLog(std::move(file), CommandName(a.command), env.identity));
    out.audit = out.log.get();
    return true;
}

// The state of each id now, before the command changes anything.
void ReadBefore(const std::vector<TweakId>& ids, CliEnv& env, RunOutput* out, const ql::Platform* held = nullptr) {
    if (!out->json) return;
    ql::ScopedPlatform reads(held ? *held : env.platform);
    for (TweakId id : ids) out->before[id] = EffectWord(ReadEffect(id, *env.probe).state);
}

// The exit code, with the audit's lost lines counted as a failure and the
// document written for --json.
int Finish(CliEnv& env, const char* verb, int code, const Report& report, RunOutput& out) {
    // The run's last line in the records: what it came to, for history.
    if (out.records && out.records->Log()) {
        ReportEntry e;
        e.kind = ReportEntry::Kind::Info;
        e.context = verb;
        for (const IdResult& r : out.results) {
            // What apply left in effect, for the drift check and status find.
            if (std::string(verb) != "apply" || r.after == EffectWord(EffectState::InEffect)) e.ids.push_back(r.id);
        }
        e.text = std::string(kRecapCall) + out.recap;
        e.code = code;
        out.records->Log()->Write(e);
    }
    if (out.Lost() > 0) {
        Fail(env, kExitRefused,
             std::to_string(out.Lost()) + " changing " + (out.Lost() == 1 ? "call" : "calls") +
                 " could not be written to the log");
        code = kExitRefused;
    }
    if (out.json) {
        const std::string run = out.records && out.records->Begun() ? out.records->Run() : std::string();
        env.console->OutDocument(ChangingJson(HeadOf(env, verb, code, run), out.results, report.Entries(),
                                              report.Refusals(), CatalogTexts(env.labels)),
                                 Document::Json);
    }
    return code;
}

// Asks the system again, after the command, whether each id reached its
// goal: after apply, nothing left to do (in effect, and no change pending);
// after restore, the default back. A call that returned success is not yet
// a result; nor is one that found nothing to do.
int Verify(CliEnv& env, const std::vector<TweakId>& requested, const std::vector<std::string>& passBy,
           const char* verb, Goal goal, const Report& report, IConsole& lines, RunOutput& out) {
    IdRecap recap;
    const std::vector<TweakId> ids = Distinct(requested);
    // Each place is read back once, for every id; a program's effect is
    // looked for on the system again.
    std::unique_ptr<HeldSystem> after(new HeldSystem(env));
    for (TweakId id : ids) {
        const std::string context = std::string(verb) + " " + std::to_string(id);
        const Report::Outcome outcome = report.OutcomeOf(context);
        const std::size_t at = static_cast<std::size_t>(
            std::find(requested.begin(), requested.end(), id) - requested.begin());
        const std::string& skip = passBy[at];
        ql::ChangeRecord record;
        IdVerdict v;
        auto read = [&] {
            if (goal == Goal::InEffect) {
                v = VerdictNow(id, env, *after, &record);
            } else {
                ql::ScopedPlatform plain(after->plain.Get());
                v = IdVerdict();
                v.id = id;
                v.effect = ReadEffect(id, *env.probe);
            }
        };
        // Not in effect is not yet the default: a default that could not be
        // written (a missing key, a refused call) is not back.
        auto done = [&] {
            if (goal == Goal::InEffect) return !v.Pending();
            return v.effect.state == EffectState::NotInEffect && outcome.firstFailure.empty();
        };
        read();
        if (!done() && outcome.startedProgram) {
            for (std::uint32_t waited = 0; waited < kProgramWaitMs && !done(); waited += kProgramPollMs) {
                env.platform.system->Sleep(kProgramPollMs);
                after.reset(new HeldSystem(env));
                read();
            }
        }
        const bool notApplicable = v.effect.state == EffectState::NotApplicable ||
                                   (goal == Goal::DefaultBack && !skip.empty());
        const std::string after = EffectWord(v.effect.state);
        if (notApplicable) {
            recap.notApplicable.push_back(id);
            const std::string why = v.effect.state == EffectState::NotApplicable ? "does not apply: " + v.effect.why : skip;
            lines.Out(context + ": " + why + "\n");
            out.Result(id, after, "n/a", why);
            continue;
        }
        if (done()) {
            const bool changed = outcome.changed > 0;
            (changed ? recap.changed : recap.already).push_back(id);
            out.Result(id, after, changed ? "changed" : "already");
            if (goal == Goal::InEffect) {
                lines.Out(context + (changed ? ": now in effect\n" : ": already in effect\n"));
            } else {
                lines.Out(context + (changed ? ": default back\n" : ": default already back\n"));
            }
            continue;
        }
        std::string why;
        if (goal == Goal::InEffect && !skip.empty()) {
            why = skip;
        } else if (!outcome.firstFailure.empty()) {
            why = outcome.firstFailure;
        } else if (outcome.startedProgram) {
            why = "the program started, but had no effect within " + std::to_string(kProgramWaitMs / 1000) +
                  " seconds";
        } else if (goal == Goal::InEffect && v.effect.state == EffectState::InEffect) {
            why = "still to change: " + PendingText(v);
        } else if (outcome.calls == 0) {
            why = "no change was made";
        } else {
            why = "every call succeeded, but the tweak is not in effect";
        }
        lines.Out(context + (goal == Goal::InEffect ? ": not in effect afterwards: " : ": default not back: ") +
                  why + "\n");
        recap.Miss(id, why);
        out.Result(id, after, "not reached", why);
    }
    return Conclude(env, verb, recap, report, out.json, &out.recap);
}

// For each id the last apply left in effect, that run, from the records
// folder's log; nothing where there is no folder or log, or where the folder
// or log is not the administrators' alone (what others could have written is
// not believed).
std::map<int, ReEnabled> LastAppliedRuns(CliEnv& env) {
    std::string folder, why, log;
    if (!env.records || env.records->Find(&folder, &why) != ql::RecordsResult::Ok ||
        !env.records->FileRefusal(kRecordsLog).empty() ||
        env.files->ReadWhole(InRecords(folder, kRecordsLog), kMaxLogBytes, &log) != FileResult::Ok) {
        return {};
    }
    return LastApplied(Runs(log));
}

// The run whose apply left the id in effect, where it is not in effect now.
ReEnabled ReEnabledOf(TweakId id, EffectState now, const std::map<int, ReEnabled>& last) {
    const auto it = last.find(id);
    return now == EffectState::NotInEffect && it != last.end() ? it->second : ReEnabled();
}

int Status(const Arguments& a, CliEnv& env) {
    const std::vector<TweakId> ids = a.ids.empty() ? CatalogIds() : a.ids;
    const std::map<int, ReEnabled> last = LastAppliedRuns(env);
    std::vector<TweakStatus> rows;
    for (TweakId id : ids) {
        rows.push_back(ReadStatus(id, *env.probe, env.platform.registry, env.labels));
        rows.back().reEnabled = ReEnabledOf(id, rows.back().effect.state, last);
    }
    if (a.json) {
        env.console->OutDocument(StatusJson(HeadOf(env, "status", kExitDone), rows), Document::Json);
    } else {
        env.console->Out(StatusText(rows));
    }
    return kExitDone;
}

int Check(const Arguments& a, CliEnv& env) {
    HeldSystem held(env);
    const ql::ChangeRecord record = ConvergedDryRun(a.ids, env.platform, *env.probe, env.lastError, held.keys);
    ql::ScopedPlatform plain(held.plain.Get());
    std::vector<IdVerdict> verdicts = Verdicts(a.ids, record, *env.probe);
    const std::map<int, ReEnabled> last = LastAppliedRuns(env);
    std::vector<TweakId> reEnabled;
    for (IdVerdict& v : verdicts) {
        v.reEnabled = ReEnabledOf(v.id, v.effect.state, last);
        if (!v.reEnabled.run.empty()) reEnabled.push_back(v.id);
    }
    if (a.json) {
        bool pending = false;
        for (const IdVerdict& v : verdicts) pending = pending || v.Pending();
        const int code = pending ? kExitPending : kExitDone;
        env.console->OutDocument(CheckJson(HeadOf(env, "check", code), verdicts, CatalogTexts(env.labels)),
                                 Document::Json);
        return code;
    }
    std::vector<TweakId> notInEffect, stillToChange, notApplicable;
    for (const IdVerdict& v : verdicts) {
        char head[16];
        std::snprintf(head, sizeof head, "%2d  %-3s  ", static_cast<int>(v.id), EffectWord(v.effect.state));
        const std::string label = TweakLabel(v.id, env.labels);
        std::string line = head + (label.empty() ? std::string("(no tree item)") : label);
        if (v.effect.state == EffectState::NotApplicable) {
            line += "  (does not apply: " + v.effect.why + ")";
            notApplicable.push_back(v.id);
        }
        if (v.effect.state == EffectState::InEffect && v.Pending()) {
            line += "  (applying still changes: " + PendingText(v) + ")";
            stillToChange.push_back(v.id);
        }
        if (v.effect.state == EffectState::NotInEffect) notInEffect.push_back(v.id);
        if (!v.reEnabled.run.empty()) line += "  (" + ReEnabledText(v.reEnabled) + ")";
        env.console->Out(line + "\n");
    }
    // What does not apply here is said as such, never counted in effect.
    const std::string na = notApplicable.empty() ? std::string() : "; n/a: " + IdList(notApplicable);
    if (notInEffect.empty() && stillToChange.empty()) {
        env.console->Out(notApplicable.empty() ? std::string("check: every id is in effect\n")
                         : notApplicable.size() == verdicts.size()
                             ? "check: no id applies here; n/a: " + IdList(notApplicable) + "\n"
                             : "check: every id that applies here is in effect" + na + "\n");
        return kExitDone;
    }
    std::string summary = "check: ";
    if (!notInEffect.empty()) summary += "not in effect: " + IdList(notInEffect);
    if (!reEnabled.empty()) summary += " (re-enabled since their last apply: " + IdList(reEnabled) + ")";
    if (!stillToChange.empty()) {
        summary += std::string(notInEffect.empty() ? "" : "; ") + "still to change: " + IdList(stillToChange);
    }
    env.console->Out(summary + na + "\n");
    return kExitPending;
}

int PlanUndo(const Arguments& a, CliEnv& env);

// What applying or restoring the ids would do, converged over an overlay of
// the system: the calls with what is there now, each id in effect or not,
// and still to do or not. Changes nothing and records nothing.
int Plan(const Arguments& a, CliEnv& env) {
    if (a.planOf == Command::Undo) return PlanUndo(a, env);
    const Operation op = a.planOf == Command::Restore ? Operation::Restore : Operation::Apply;
    HeldSystem held(env);
    const ql::ChangeRecord record =
        ConvergedDryRun(a.ids, env.platform, *env.probe, env.lastError, held.keys, true, op);
    ql::ScopedPlatform plain(held.plain.Get());
    PlannedIds planned;
    planned.ids = a.ids;
    for (TweakId id : a.ids) planned.passBy.push_back(PassBy(op, id, *env.probe));
    if (op == Operation::Apply) {
        const std::vector<IdVerdict> verdicts = Verdicts(a.ids, record, *env.probe);
        for (TweakId id : a.ids) {
            for (const IdVerdict& v : verdicts) {
                if (v.id != id) continue;
                planned.pending.push_back(v.Pending());
                planned.effects.push_back(v.effect.state);
                break;
            }
        }
    } else {
        // Restore is still to do for an id while a call of it would change
        // something.
        for (std::size_t i = 0; i < a.ids.size(); ++i) {
            bool changes = false;
            for (const ql::RecordedChange& c : record.changes) {
                changes = changes || (c.tag == static_cast<int>(i) && !c.alreadySo && (c.effective || c.assumed));
            }
            planned.pending.push_back(changes);
            planned.effects.push_back(ReadEffect(a.ids[i], *env.probe).state);
        }
    }
    bool anyPending = false;
    for (bool p : planned.pending) anyPending = anyPending || p;
    // For apply, the same verdict as check's: not in effect, or a change
    // still to make.
    const int code = anyPending ? kExitPending : kExitDone;
    const std::string command = op == Operation::Restore ? "plan restore" : "plan";
    if (a.json) {
        env.console->OutDocument(PlanJson(HeadOf(env, command, code), planned, record, CatalogTexts(env.labels)),
                                 Document::Json);
    } else {
        env.console->Out(PlanText(a.ids, record, CatalogTexts(env.labels), planned.passBy));
    }
    return code;
}

int Export(const Arguments& a, CliEnv& env) {
    if (a.hasGpo) return ExportGpo(a, env);
    const std::string text =
        a.here ? ExportText(a.ids, ConvergedDryRun(a.ids, env.platform, *env.probe, env.lastError, nullptr, false),
                            CatalogTexts(env.labels))
               : DesiredExportText(a.ids, DesiredStateRun(a.ids, env.platform), CatalogTexts(env.labels));
    env.console->OutDocument(text, Document::RegFile);
    return kExitDone;
}

// Records the state before anything changes. A backup that cannot be made
// whole stops the apply before its first change. The signed text in *text,
// the count of its entries in *entries; before: the system as the command
// first read it, which the backup records.
int SignedBackupText(Backup& backup, CliEnv& env, std::string* text, const ql::Platform* reads = nullptr);

int MakeBackupText(const Arguments& a, CliEnv& env, HeldSystem& before, std::string* text, std::size_t* entries) {
    Backup backup;
    std::string error;
    // What the command is about to change: apply's places, or restore's.
    const ql::ChangeRecord record = a.command == Command::Restore
                                        ? DryRunRestore(a.ids, env.platform, *env.probe, env.lastError, before.keys)
                                        : DryRun(a.ids, env, before.keys);
    if (!CaptureBackup(a.ids, record, *before.plain.Get().registry, *env.probe, env.lastError, &backup, &error)) {
        return Fail(env, kExitRefused, error + "; no backup written, nothing was changed");
    }
    *entries = backup.entries.size();
    return SignedBackupText(backup, env, text, &before.plain.Get());
}

// The backup signed with this computer's key, for this computer, user and
// time, with each id's effect now.
int SignedBackupText(Backup& backup, CliEnv& env, std::string* text, const ql::Platform* reads) {
    const Identity who = env.identity();
    backup.computer = who.computer;
    backup.user = who.user;
    backup.time = who.time;
    backup.effects.clear();
    {
        ql::ScopedPlatform plain(reads ? *reads : env.platform);
        for (TweakId id : backup.ids) backup.effects.push_back(EffectWord(ReadEffect(id, *env.probe).state));
    }
    const std::string plain = WriteBackup(backup);
    // A backup that undo would refuse as too large is no backup: the apply
    // must not start.
    const std::size_t size = plain.size() + kMacLineBytes;
    if (size > kMaxBackupBytes) {
        return Fail(env, kExitRefused,
                    "the backup would be " + std::to_string(size) + " bytes, more than the " +
                        std::to_string(kMaxBackupBytes / 1024) +
                        " KiB undo reads; no backup written, nothing was changed");
    }
    std::string key, why = "there is no backup key store";
    if (!env.backupKey || !env.backupKey->Get(true, &key, &why)) {
        return Fail(env, kExitRefused, "cannot sign the backup: " + why + "; no backup written, nothing was changed");
    }
    *text = SignBackup(plain, key);
    return kExitDone;
}

int WriteBackupFile(const Arguments& a, CliEnv& env, IConsole& lines, const std::string& text, std::size_t entries) {
    std::string refusal;
    switch (env.files->CreateNew(a.backupFile, text, &refusal)) {
        case FileResult::Ok: break;
        case FileResult::Exists:
            return Fail(env, kExitUsage,
                        "backup file " + a.backupFile + " exists already; it is not overwritten, nothing was changed");
        case FileResult::Refused:
            return Fail(env, kExitUsage,
                        "cannot write backup file " + a.backupFile + ": " + refusal + "; nothing was changed");
        default:
            return Fail(env, kExitUsage, "cannot write backup file " + a.backupFile + "; nothing was changed");
    }
    std::string back;
    if (env.files->ReadWhole(a.backupFile, text.size(), &back) != FileResult::Ok || back != text) {
        env.files->Remove(a.backupFile);
        return Fail(env, kExitUsage, "backup file " + a.backupFile + " does not read back as written; nothing was changed");
    }
    lines.Out("backup of " + std::to_string(entries) + " entries written to " + EscapeControls(a.backupFile) + "\n");
    return kExitDone;
}

// Apply and restore: the engine's walk with the converging policy over the
// system, each step's calls reported with the system's codes as the walk
// tells them, each step left out as already so.
int RunChanging(const Arguments& a, CliEnv& env, IConsole& lines, Operation op, RunOutput& out, HeldSystem& before) {
    const char* verb = op == Operation::Apply ? "apply" : "restore";
    ReadBefore(Distinct(a.ids), env, &out, &before.plain.Get());
    // What the walk reads before each step: the system as first read, with
    // every change the walk made on it since.
    ql::StateOverlay walked(env.platform, *env.probe, env.lastError, before.keys);
    ql::Platform reads = walked.Get();
    reads.services = env.platform.services;
    reads.system = env.platform.system;
    Report report(lines);
    report.SetAudit([&](const ReportEntry& e) { out.Audit(e); });
    std::vector<std::string> passBy(a.ids.size());
    std::string recordsFailure;
    RestorePointRun point(RestorePointFor(a, env), verb, std::vector<int>(a.ids.begin(), a.ids.end()), lines,
                          [&](const ReportEntry& e) { out.Audit(e); });
    {
        ChangeLog log(report);
        StepReport steps(log, walked.Keys());
        ConvergedRun run;
        run.op = op;
        run.ids = &a.ids;
        run.system = &reads;
        run.below = &env.platform;
        run.reads = &reads;
        run.observer = &steps;
        run.probe = env.probe;
        run.lastError = env.lastError;
        run.before = [&](std::size_t i, const std::string& skip) {
            log.SetTag(static_cast<int>(i));
            passBy[i] = skip;
            report.SetContext(std::string(verb) + " " + std::to_string(a.ids[i]));
            report.SetIds({a.ids[i]});
            const std::string label = TweakLabel(a.ids[i], env.labels);
            report.Info(label.empty() ? "(no label)" : label);
            // What does not apply is said once, with the results.
            if (!skip.empty() && skip.compare(0, 16, "does not apply: ") != 0 && op == Operation::Apply) {
                report.Info(skip);
            }
        };
        run.beforeChange = [&] {
            if (out.records && !out.records->BeforeChange(&recordsFailure)) return false;
            point.BeforeChange();
            return true;
        };
        RunConverged(run);
    }
    point.End(!ChangedAnything(report));
    if (!recordsFailure.empty()) {
        return Fail(env, kExitUsage, recordsFailure + "; nothing was changed");
    }
    if (out.records) out.records->Prune();
    const int code = Verify(env, a.ids, passBy, verb, op == Operation::Apply ? Goal::InEffect : Goal::DefaultBack,
                            report, lines, out);
    return Finish(env, verb, code, report, out);
}

// The records of the run, kept where the command has a records folder:
// the backup of the ids' places made now, before any change, written at
// the first changing call.
int PrepareRecords(const Arguments& a, CliEnv& env, RunOutput& out, HeldSystem& before, std::string* text,
                   std::size_t* entries) {
    if ((out.recordsFolder.empty() || !env.records) && !a.hasBackup) return kExitDone;
    const int r = MakeBackupText(a, env, before, text, entries);
    if (r != kExitDone) return r;
    if (!out.recordsFolder.empty() && env.records) {
        out.records.reset(new RunRecords(*env.records, out.recordsFolder, *env.files, CommandName(a.command),
                                         env.identity, *text));
    }
    return kExitDone;
}

int Apply(const Arguments& a, CliEnv& env, IConsole& lines, RunOutput& out) {
    HeldSystem before(env);
    std::string text;
    std::size_t entries = 0;
    const int prepared = PrepareRecords(a, env, out, before, &text, &entries);
    if (prepared != kExitDone) return prepared;
    if (a.hasBackup) {
        const int r = WriteBackupFile(a, env, lines, text, entries);
        if (r != kExitDone) return r;
    }
    if (!OpenLog(a, env, out)) {
        // The apply stops before its first change: the backup written for
        // it goes again, and the command leaves nothing behind.
        if (a.hasBackup) env.files->Remove(a.backupFile);
        return kExitUsage;
    }
    return RunChanging(a, env, lines, Operation::Apply, out, before);
}

int Restore(const Arguments& a, CliEnv& env, IConsole& lines, RunOutput& out) {
    HeldSystem before(env);
    std::string text;
    std::size_t entries = 0;
    const int prepared = PrepareRecords(a, env, out, before, &text, &entries);
    if (prepared != kExitDone) return prepared;
    if (!OpenLog(a, env, out)) return kExitUsage;
    return RunChanging(a, env, lines, Operation::Restore, out, before);
}

// After undo: each id's result on standard output and in the --json
// document, and the recap.
int ConcludeUndo(CliEnv& env, const Backup& backup, const Touched& touched, UndoTarget& target, int changedSince,
                 const Report& report, IConsole& lines, RunOutput& out) {
    IdRecap results;
    for (const UndoIdResult& r : VerifyUndo(backup, touched, target)) {
        lines.Out(r.line);
        switch (r.kind) {
            case UndoIdResult::Kind::NotApplicable:
                results.notApplicable.push_back(r.id);
                out.Result(r.id, r.after, "n/a", r.why);
                break;
            case UndoIdResult::Kind::Changed:
            case UndoIdResult::Kind::Already: {
                const bool changed = r.kind == UndoIdResult::Kind::Changed;
                (changed ? results.changed : results.already).push_back(r.id);
                out.Result(r.id, r.after, changed ? "changed" : "already");
                break;
            }
            case UndoIdResult::Kind::NotReached:
                results.Miss(r.id, r.why);
                out.Result(r.id, r.after, "not reached", r.why);
                break;
        }
    }
    if (changedSince > 0) {
        env.console->Err(std::string(kProgram) + ": " + std::to_string(changedSince) +
                         (changedSince == 1 ? " place was" : " places were") +
                         " changed since the backup and left as they are; --force puts them back\n");
    }
    const int code = Conclude(env, "undo", results, report, out.json, &out.recap);
    return Finish(env, "undo", code == kExitDone && changedSince > 0 ? kExitRefused : code, report, out);
}

// What undo works from: the backup file (a run's of the records folder for
// "last" and a run's id), checked whole, and every change applying its ids
// makes, the places it may put back.
struct UndoInput {
    Arguments a;
    Backup backup;
    ql::ChangeRecord record;
};

// The checks undo makes before its first change, plan undo too: exit 2 with
// the reason for a file that is not this computer's and user's signed backup
// of places apply changes.
int LoadUndo(const Arguments& given, CliEnv& env, const std::string& recordsFolder, UndoInput* in) {
    Arguments& a = in->a;
    a = given;
    // "last" and a run's id name a backup of the records folder.
    if ((a.file == "last" || IsRunId(a.file)) && !recordsFolder.empty() && env.records) {
        const std::string run = a.file == "last" ? NewestRun(*env.records) : a.file;
        if (run.empty()) {
            return Fail(env, kExitUsage, "undo last: the records folder holds no run's backup; nothing was changed");
        }
        const std::string refusal = env.records->FileRefusal(BackupNameOf(run));
        a.file = InRecords(recordsFolder, BackupNameOf(run));
        if (!refusal.empty()) {
            return Fail(env, kExitUsage, "the backup " + a.file + " is not used: " + refusal + "; nothing was changed");
        }
    }
    std::string text;
    switch (env.files->ReadWhole(a.file, kMaxBackupBytes, &text)) {
        case FileResult::Ok: break;
        case FileResult::TooLarge:
            return Fail(env, kExitUsage,
                        a.file + ": larger than " + std::to_string(kMaxBackupBytes / 1024) +
                            " KiB, no backup is that large; nothing was changed");
        default: return Fail(env, kExitUsage, "cannot read backup file " + a.file);
    }
    // Only a file that this computer's key signed is data of ours; anything
    // else, --force or not, is a stranger's.
    std::string key, why = "there is no backup key on this computer", body;
    if (!HasMacLine(text)) {
        return Fail(env, kExitUsage, a.file + ": refused: " + kNoMacLine + "; nothing was changed");
    }
    if (!env.backupKey || !env.backupKey->Get(false, &key, &why)) {
        return Fail(env, kExitUsage, a.file + ": refused: its authentication cannot be checked: " + why +
                                         "; nothing was changed");
    }
    if (!CheckBackupMac(text, key, &body, &why)) {
        return Fail(env, kExitUsage, a.file + ": refused: " + why + "; nothing was changed");
    }
    Backup& backup = in->backup;
    std::string error;
    // The whole file is checked before the first change.
    if (ParseBackup(body, &backup, &error) != ParseError::None) {
        return Fail(env, kExitUsage, a.file + ": " + error + "; nothing was changed");
    }
    const Identity who = env.identity();
    if (!a.force && (backup.computer != who.computer || backup.user != who.user)) {
        return Fail(env, kExitUsage,
                    a.file + ": made on computer \"" + backup.computer + "\" by user " + backup.user +
                        ", this is \"" + who.computer + "\", user " + who.user +
                        "; nothing was changed (--force undoes it all the same)");
    }
    // Only what applying these ids touches may come back; anything else in
    // the file was not written by apply.
    in->record = EveryChangeOfApply(backup.ids);
    const Touched touched(in->record);
    ReadWithTodaysViews(backup, touched);
    for (const BackupEntry& e : backup.entries) {
        if (!touched.Has(e)) {
            return Fail(env, kExitUsage,
                        a.file + ": line " + std::to_string(e.line) + ": " + EntryPlace(e) +
                            " is nothing that applying " + IdList(backup.ids) + " changes; nothing was changed");
        }
    }
    return kExitDone;
}

int Undo(const Arguments& given, CliEnv& env, IConsole& lines, RunOutput& out) {
    UndoInput in;
    const int loaded = LoadUndo(given, env, out.recordsFolder, &in);
    if (loaded != kExitDone) return loaded;
    const Arguments& a = in.a;
    Backup& backup = in.backup;
    const ql::ChangeRecord& record = in.record;
    const Touched touched(record);
    if (!OpenLog(a, env, out)) return kExitUsage;
    // The undo's own records: a backup of the places as they are now.
    if (!out.recordsFolder.empty() && env.records) {
        Backup mine;
        std::string why, signedText;
        if (!BackupOfUndo(backup, *env.platform.registry, *env.probe, env.lastError, &mine, &why)) {
            return Fail(env, kExitRefused, why + "; no backup written, nothing was changed");
        }
        const int r = SignedBackupText(mine, env, &signedText);
        if (r != kExitDone) return r;
        out.records.reset(new RunRecords(*env.records, out.recordsFolder, *env.files, "undo", env.identity, signedText));
    }
    ReadBefore(Distinct(backup.ids), env, &out);
    Report report(lines);
    report.SetAudit([&](const ReportEntry& e) { out.Audit(e); });
    report.SetContext("undo");
    report.Info("backup of " + backup.time + " for ids " + IdList(backup.ids));
    for (const ql::RecordedChange& c : record.changes) {
        if (c.kind == ql::ChangeKind::StartProgram) {
            report.Info("what this program step did cannot be undone: " + ChangeText(c));
        }
    }
    RestorePointRun point(RestorePointFor(a, env), "undo", std::vector<int>(backup.ids.begin(), backup.ids.end()),
                          lines, [&](const ReportEntry& e) { out.Audit(e); });
    UndoTarget target{*env.platform.registry, env.platform, *env.probe, report, env.lastError, a.force, {}, {}, {}};
    // The ids whose tweaks touch each place, for the log and --json.
    target.idsOf = [&](const BackupEntry& e) {
        std::set<int> ids;
        for (int tag : touched.TagsOf(e)) ids.insert(backup.ids[static_cast<std::size_t>(tag)]);
        return std::vector<int>(ids.begin(), ids.end());
    };
    std::string recordsFailure;
    target.beforeChange = [&] {
        if (out.records && !out.records->BeforeChange(&recordsFailure)) return false;
        point.BeforeChange();
        return true;
    };
    const int changed = RunUndo(backup, target);
    point.End(!ChangedAnything(report));
    if (!recordsFailure.empty()) return Fail(env, kExitUsage, recordsFailure + "; nothing was changed");
    if (out.records) out.records->Prune();
    return ConcludeUndo(env, backup, touched, target, changed, report, lines, out);
}

// What undo of the backup would do, after the same checks as undo's, worked
// out over a state overlay of the system: nothing changes and nothing is
// recorded. A place changed since the backup is said on standard error, as
// undo says it; undo would leave it (unless --force).
int PlanUndo(const Arguments& given, CliEnv& env) {
    std::string folder;
    if (given.file == "last" || IsRunId(given.file)) {
        // The folder as it is: a preview makes none.
        std::string why;
        if (!env.records) return Fail(env, kExitUsage, "this system keeps no records");
        switch (env.records->Find(&folder, &why)) {
            case ql::RecordsResult::Ok: break;
            case ql::RecordsResult::Refused:
                return Fail(env, kExitUsage, "the records folder " + EscapeControls(folder) + " is not used: " + why);
            case ql::RecordsResult::Failed:
                // No folder holds no run: what undo, which makes the folder,
                // would find there.
                if (given.file == "last") {
                    return Fail(env, kExitUsage,
                                "undo last: the records folder holds no run's backup; nothing was changed");
                }
                return Fail(env, kExitUsage, "cannot read backup file " + InRecords(folder, BackupNameOf(given.file)));
        }
    }
    UndoInput in;
    const int loaded = LoadUndo(given, env, folder, &in);
    if (loaded != kExitDone) return loaded;
    const Backup& backup = in.backup;
    const Touched touched(in.record);
    PlannedIds planned;
    for (TweakId id : Distinct(backup.ids)) {
        planned.ids.push_back(id);
        planned.passBy.push_back(std::string());
        planned.effects.push_back(ReadEffect(id, *env.probe).state);
    }
    QuietConsole quiet(*env.console);
    Report report(quiet);
    {
        ql::StateOverlay dry(env.platform, *env.probe, env.lastError);
        ql::ScopedPlatform scope(dry.Get());
        report.SetContext("undo");
        report.Info("backup of " + backup.time + " for ids " + IdList(backup.ids));
        for (const ql::RecordedChange& c : in.record.changes) {
            if (c.kind == ql::ChangeKind::StartProgram) {
                report.Info("what this program step did cannot be undone: " + ChangeText(c));
            }
        }
        UndoTarget target{*dry.Get().registry, dry.Get(), *env.probe, report, env.lastError, in.a.force, {}, {}, {}};
        target.idsOf = [&](const BackupEntry& e) {
            std::set<int> ids;
            for (int tag : touched.TagsOf(e)) ids.insert(backup.ids[static_cast<std::size_t>(tag)]);
            return std::vector<int>(ids.begin(), ids.end());
        };
        RunUndo(backup, target);
    }
    bool anyPending = false;
    for (TweakId id : planned.ids) {
        bool changes = false;
        for (const ReportEntry& e : report.Entries()) {
            const bool forId = std::find(e.ids.begin(), e.ids.end(), static_cast<int>(id)) != e.ids.end();
            changes = changes || (forId && e.kind == ReportEntry::Kind::Call && e.code == 0);
        }
        planned.pending.push_back(changes);
        anyPending = anyPending || changes;
    }
    const int code = anyPending ? kExitPending : kExitDone;
    if (given.json) {
        env.console->OutDocument(
            PlanReportJson(HeadOf(env, "plan undo", code), planned, report.Entries(), CatalogTexts(env.labels)),
            Document::Json);
    } else {
        env.console->Out(PlanReportText(backup.ids, report.Entries(), CatalogTexts(env.labels)));
    }
    return code;
}

// One line per recorded run, oldest first, from the records folder's log:
// its id, time, command, ids, what it came to, and its backup (or "-"
// where it has been pruned).
int History(CliEnv& env) {
    if (!env.records) return Fail(env, kExitUsage, "this system keeps no records");
    std::string folder, why;
    switch (env.records->Open(&folder, &why)) {
        case ql::RecordsResult::Ok: break;
        case ql::RecordsResult::Refused:
            return Fail(env, kExitUsage, "the records folder " + EscapeControls(folder) + " is not used: " + why);
        case ql::RecordsResult::Failed:
            return Fail(env, kExitUsage, "no records folder " + EscapeControls(folder) + ": " + why);
    }
    const std::string refusal = env.records->FileRefusal(kRecordsLog);
    if (!refusal.empty()) {
        return Fail(env, kExitUsage, "the log " + InRecords(folder, kRecordsLog) + " is not used: " + refusal);
    }
    std::string log;
    switch (env.files->ReadWhole(InRecords(folder, kRecordsLog), kMaxLogBytes, &log)) {
        case FileResult::Ok:
        case FileResult::Missing: break;
        default: return Fail(env, kExitUsage, "cannot read the log " + InRecords(folder, kRecordsLog));
    }
    std::set<std::string> backups;
    for (const std::string& name : env.records->Names()) backups.insert(name);
    for (const RunSummary& run : Runs(log)) {
        const std::string backup = backups.count(BackupNameOf(run.run)) ? BackupNameOf(run.run) : "-";
        env.console->Out(EscapeControls(run.run + "  " + run.time + "  " + run.command + "  " +
                                        (run.ids.empty() ? std::string("-") : run.ids) + "  " +
                                        (run.recap.empty() ? std::string("(no recap)") : run.recap) + "  " + backup) +
                         "\n");
    }
    return kExitDone;
}

int Run(const Arguments& a, CliEnv& env) {
    if (a.command == Command::Help) {
        env.console->Out(HelpText(a.helpTopic));
        return kExitDone;
    }
    if (a.command == Command::Version) {
        env.console->Out(std::string(kProgram) + " " + (env.version.empty() ? "(version unknown)" : env.version) +
                         "\n");
        return kExitDone;
    }
    std::string recordsFolder;
    if (a.command == Command::History) return History(env);
    if (IsChanging(a.command)) {
        std::string why = "the check could not be made";
        if (!env.adminRights || !env.adminRights(&why)) {
            return Fail(env, kExitNoRights,
                        std::string(CommandName(a.command)) + " needs administrator rights (" + why +
                            "); nothing was changed");
        }
        // The records are kept by administrators for administrators: a
        // folder anyone else could have changed is not written to or read.
        if (env.records) {
            std::string why;
            switch (env.records->Open(&recordsFolder, &why)) {
                case ql::RecordsResult::Ok: break;
                case ql::RecordsResult::Refused:
                    return Fail(env, kExitUsage,
                                "the records folder " + EscapeControls(recordsFolder) + " is not used: " + why +
                                    "; nothing was changed");
                case ql::RecordsResult::Failed:
                    return Fail(env, kExitUsage,
                                "no records folder " + EscapeControls(recordsFolder) + ": " + why +
                                    "; nothing was changed");
            }
            // Its log is asked now too, so that the command stops before it
            // reports a step, as for the folder; each run asks again at its
            // first change.
            const std::string logRefusal = env.records->FileRefusal(kRecordsLog);
            if (!logRefusal.empty()) {
                return Fail(env, kExitUsage,
                            "the log " + EscapeControls(InRecords(recordsFolder, kRecordsLog)) + " is not used: " +
                                logRefusal + "; nothing was changed");
            }
        }
    }
    // Everything reads and changes the system through the real backends;
    // what the changing commands report, the walk tells them.
    ql::ScopedPlatform scope(env.platform);
    QuietConsole quiet(*env.console);
    // With --json the document is all that goes to standard output.
    IConsole& lines = a.quiet || a.json ? static_cast<IConsole&>(quiet) : *env.console;
    RunOutput out;
    out.json = a.json;
    out.recordsFolder = recordsFolder;
    switch (a.command) {
        case Command::Status: return Status(a, env);
        case Command::Check: return Check(a, env);
        case Command::Plan: return Plan(a, env);
        case Command::Apply: return Apply(a, env, lines, out);
        case Command::Undo: return Undo(a, env, lines, out);
        case Command::Restore: return Restore(a, env, lines, out);
        case Command::Export: return Export(a, env);
        case Command::ShowGpo: return ShowGpo(a, env);
        default: break;
    }
    return kExitUsage;
}

int RunCaught(const Arguments& a, CliEnv& env) {
    try {
        return Run(a, env);
    } catch (const std::bad_alloc&) {
        return Fail(env, kExitOutOfMemory, "out of memory");
    } catch (const std::length_error&) {
        return Fail(env, kExitOutOfMemory, "out of memory");
    }
}

// Reads the @FILE lists into the ids, each where it was given. A file that
// cannot be read or holds anything but ids stops the command before it
// does anything.
bool ResolveIdFiles(Arguments* a, CliEnv& env) {
    if (a->idFiles.empty()) return true;
    std::vector<TweakId> ids;
    std::size_t taken = 0;
    for (const Arguments::IdFile& f : a->idFiles) {
        for (; taken < f.at; ++taken) ids.push_back(a->ids[taken]);
        std::string text;
        const std::string name = EscapeControls(f.name);
        switch (env.files->ReadWhole(f.name, kMaxIdFileBytes, &text)) {
            case FileResult::Ok: break;
            case FileResult::TooLarge:
                Fail(env, kExitUsage,
                     "id file " + name + " is larger than " + std::to_string(kMaxIdFileBytes / 1024) +
                         " KiB; nothing was done");
                return false;
            case FileResult::Missing: Fail(env, kExitUsage, "id file " + name + " does not exist"); return false;
            default: Fail(env, kExitUsage, "cannot read id file " + name); return false;
        }
        std::vector<TweakId> listed;
        std::string error;
        if (!ParseIdFile(text, &listed, &error)) {
            Fail(env, kExitUsage, name + ": " + error + "; nothing was done");
            return false;
        }
        ids.insert(ids.end(), listed.begin(), listed.end());
    }
    for (; taken < a->ids.size(); ++taken) ids.push_back(a->ids[taken]);
    a->ids = std::move(ids);
    a->idFiles.clear();
    if (a->ids.empty() && a->command != Command::Status) {
        Fail(env, kExitUsage, std::string(CommandName(a->command)) + " needs at least one id; the id files hold none");
        return false;
    }
    return true;
}

}  // namespace

namespace {

// With --json a reader of standard output always gets a document: where the
// command ends without one (refused, a usage error), its first error as
// {"error":{"exitCode":2,"message":"..."}}. Errors still go to standard
// error as they are.
class JsonErrorConsole : public IConsole {
public:
    explicit JsonErrorConsole(IConsole& inner) : m_inner(inner) {}
    void Out(const std::string& text) override { m_inner.Out(text); }
    void Err(const std::string& text) override {
        if (m_first.empty()) m_first = text;
        m_inner.Err(text);
    }
    void OutDocument(const std::string& text, Document kind) override {
        m_document = true;
        m_inner.OutDocument(text, kind);
    }
    long OutFailure() const override { return m_inner.OutFailure(); }
    void Finish(int code) {
        if (m_document || code == kExitDone) return;
        std::string message = m_first;
        const std::string prefix = std::string(kProgram) + ": ";
        if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
        while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
        m_inner.OutDocument("{\"error\":{\"exitCode\":" + std::to_string(code) + ",\"message\":" + JsonString(message) +
                                "}}\n",
                            Document::Json);
    }

private:
    IConsole& m_inner;
    std::string m_first;
    bool m_document = false;
};

bool AsksForJson(const std::vector<std::string>& args) {
    for (const std::string& w : args) {
        if (w == "--") return false;
        if (ql::SameName(w, "--json")) return true;
    }
    return false;
}

int RunParsed(const std::vector<std::string>& args, CliEnv& env) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, &a, &error)) {
        return Fail(env, kExitUsage, error + " (quietlynx-cli help shows the usage)");
    }
    if (!ResolveIdFiles(&a, env)) return kExitUsage;
    const int code = RunCaught(a, env);
    // Output that did not arrive is no result, whatever the command did.
    if (const long failure = env.console->OutFailure()) {
        return Fail(env, kExitRefused, "cannot write to standard output (" + ResultText(failure) + ")");
    }
    return code;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
    if (!AsksForJson(args)) return RunParsed(args, env);
    JsonErrorConsole console(*env.console);
    CliEnv json = env;
    json.console = &console;
    const int code = RunParsed(args, json);
    console.Finish(code);
    return code;
}

}  // namespace qlcli
