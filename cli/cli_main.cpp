#include "cli/cli_main.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "cli/arguments.h"
#include "cli/backup_capture.h"
#include "cli/backup_format.h"
#include "cli/change_text.h"
#include "cli/desired_state.h"
#include "cli/effect.h"
#include "cli/engine_run.h"
#include "cli/gpo_command.h"
#include "cli/plan_json.h"
#include "cli/recording.h"
#include "cli/regedit_writer.h"
#include "cli/status.h"
#include "cli/undo.h"
#include "engine/catalog.h"

namespace qlcli {

namespace {

const char kProgram[] = "quietlynx-cli";

// A program the engine starts runs on after the start returns (the account
// deletion is never waited for); its effect is looked for this long.
constexpr std::uint32_t kProgramWaitMs = 10000;
constexpr std::uint32_t kProgramPollMs = 500;

int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err(std::string(kProgram) + ": " + message + "\n");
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

bool Restorable(TweakId id) {
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    return entry && ql::IsRestorable(*entry);
}

ql::ChangeRecord DryRun(const std::vector<TweakId>& ids, CliEnv& env) {
    return DryRunApply(ids, env.platform, *env.probe, env.lastError);
}

// What the ids of a changing command came to, read back from the system.
struct IdResults {
    std::vector<TweakId> reached, notApplicable, missed;
    std::vector<std::string> reasons;  // "ID (why)", one per missed id
    void Miss(TweakId id, const std::string& why) {
        missed.push_back(id);
        reasons.push_back(std::to_string(id) + " (" + why + ")");
    }
};

// The summary line on standard output ("apply: in effect: 1 4; does not
// apply: 13; not reached: 21; 2 calls refused") and the exit code: 1, with
// the missed ids and their reasons on standard error, or else the refusals.
int Conclude(CliEnv& env, const char* verb, const char* reachedWord, const char* missedWord, const IdResults& r,
             const Report& report) {
    std::string summary = std::string(verb) + ": " + reachedWord + ": ";
    summary += r.reached.empty() ? "none" : IdList(r.reached);
    if (!r.notApplicable.empty()) summary += "; does not apply: " + IdList(r.notApplicable);
    if (!r.missed.empty()) summary += std::string("; ") + missedWord + ": " + IdList(r.missed);
    if (report.Refusals() > 0) summary += "; " + Calls(report.Refusals()) + " refused";
    env.console->Out(summary + "\n");
    if (r.missed.empty() && report.Refusals() == 0) return kExitDone;
    std::string error = std::string(verb) + ": ";
    if (!r.reasons.empty()) {
        error += std::string(missedWord) + ": ";
        for (std::size_t i = 0; i < r.reasons.size(); ++i) error += (i ? "; " : "") + r.reasons[i];
    } else {
        error += "the system refused " + Calls(report.Refusals()) + "; see the lines marked \"refused\"";
    }
    return Fail(env, kExitRefused, error);
}

enum class Goal { InEffect, DefaultBack };

// Asks the system again, after the command, whether each id reached its
// goal: in effect after apply, the default back after restore. A call that
// returned success is not yet a result; nor is one that found nothing to do.
int Verify(CliEnv& env, const std::vector<TweakId>& requested, const char* verb, Goal goal, const Report& report,
           IConsole& lines) {
    IdResults results;
    for (TweakId id : Distinct(requested)) {
        const std::string context = std::string(verb) + " " + std::to_string(id);
        const Report::Outcome outcome = report.OutcomeOf(context);
        // Not in effect is not yet the default: a default that could not be
        // written (a missing key, a refused call) is not back.
        auto done = [&](const Effect& e) {
            if (e.state == EffectState::NotApplicable) return true;
            if (goal == Goal::InEffect) return e.state == EffectState::InEffect;
            return e.state == EffectState::NotInEffect && outcome.firstFailure.empty();
        };
        Effect effect = ReadEffect(id);
        if (!done(effect) && outcome.startedProgram) {
            for (std::uint32_t waited = 0; waited < kProgramWaitMs && !done(effect); waited += kProgramPollMs) {
                env.platform.system->Sleep(kProgramPollMs);
                effect = ReadEffect(id);
            }
        }
        if (effect.state == EffectState::NotApplicable) {
            results.notApplicable.push_back(id);
            lines.Out(context + ": does not apply: " + effect.why + "\n");
            continue;
        }
        if (done(effect)) {
            results.reached.push_back(id);
            lines.Out(context + (goal == Goal::InEffect ? ": now in effect\n" : ": default back\n"));
            continue;
        }
        std::string why;
        if (goal == Goal::InEffect && !SkipReason(id).empty()) {
            why = SkipReason(id);
        } else if (goal == Goal::DefaultBack && !Restorable(id)) {
            why = "it cannot be undone";
        } else if (!outcome.firstFailure.empty()) {
            why = outcome.firstFailure;
        } else if (outcome.startedProgram) {
            why = "the program started, but had no effect within " + std::to_string(kProgramWaitMs / 1000) +
                  " seconds";
        } else if (outcome.calls == 0) {
            why = "no change was made";
        } else {
            why = "every call succeeded, but the tweak is not in effect";
        }
        lines.Out(context + (goal == Goal::InEffect ? ": not in effect afterwards: " : ": default not back: ") +
                  why + "\n");
        results.Miss(id, why);
    }
    return Conclude(env, verb, goal == Goal::InEffect ? "in effect" : "default back", "not reached", results, report);
}

int Status(const Arguments& a, CliEnv& env) {
    const std::vector<TweakId> ids = a.ids.empty() ? CatalogIds() : a.ids;
    std::vector<TweakStatus> rows;
    for (TweakId id : ids) rows.push_back(ReadStatus(id, *env.probe, env.exact, env.labels));
    if (a.json) {
        env.console->OutDocument(StatusJson(rows), Document::Json);
    } else {
        env.console->Out(StatusText(rows));
    }
    return kExitDone;
}

int Check(const Arguments& a, CliEnv& env) {
    std::vector<TweakId> pending;
    for (TweakId id : a.ids) {
        const Effect e = ReadEffect(id);
        char head[16];
        std::snprintf(head, sizeof head, "%2d  %-3s  ", static_cast<int>(id), EffectWord(e.state));
        const std::string label = TweakLabel(id, env.labels);
        std::string line = head + (label.empty() ? std::string(ql::FindCatalogEntry(id) ? "(no tree item)"
                                                                                        : "(not in the catalog)")
                                                 : label);
        if (e.state == EffectState::NotApplicable) line += "  (does not apply: " + e.why + ")";
        env.console->Out(line + "\n");
        if (e.state == EffectState::NotInEffect && std::find(pending.begin(), pending.end(), id) == pending.end()) {
            pending.push_back(id);
        }
    }
    if (pending.empty()) {
        env.console->Out("check: every id is in effect\n");
        return kExitDone;
    }
    env.console->Out("check: not in effect: " + IdList(pending) + "\n");
    return kExitPending;
}

// A call that would succeed can still leave everything as it is: a value
// written with the bytes it has, a start type set to the one it has.
bool ChangesState(const ql::RecordedChange& c) {
    if (!c.effective || c.kind == ql::ChangeKind::Wait) return false;
    switch (c.kind) {
        case ql::ChangeKind::SetValue:
            return !(c.priorPresent && c.priorType == c.type && c.priorData == c.data);
        case ql::ChangeKind::SetStartType: return c.priorStartType != c.startType;
        default: return true;
    }
}

int Plan(const Arguments& a, CliEnv& env) {
    const ql::ChangeRecord record = DryRun(a.ids, env);
    if (a.json) {
        env.console->OutDocument(PlanJson(a.ids, record, env.labels), Document::Json);
    } else {
        env.console->Out(PlanText(a.ids, record, env.labels));
    }
    for (const ql::RecordedChange& c : record.changes) {
        if (ChangesState(c)) return kExitPending;
    }
    return kExitDone;
}

int Export(const Arguments& a, CliEnv& env) {
    if (a.hasGpo) return ExportGpo(a, env);
    const std::string text =
        a.here ? ExportText(a.ids, DryRun(a.ids, env), env.labels)
               : DesiredExportText(a.ids, DesiredStateRun(a.ids, env.platform, *env.probe, env.lastError), env.labels);
    env.console->OutDocument(text, Document::RegFile);
    return kExitDone;
}

// Records the state before anything changes. A backup that cannot be made
// whole stops the apply before its first change.
int WriteBackupFile(const Arguments& a, CliEnv& env, IConsole& lines) {
    Backup backup;
    std::string error;
    if (!CaptureBackup(a.ids, DryRun(a.ids, env), *env.exact, *env.probe, env.lastError, &backup, &error)) {
        return Fail(env, kExitRefused, error + "; no backup written, nothing was changed");
    }
    const Identity who = env.identity();
    backup.computer = who.computer;
    backup.user = who.user;
    backup.time = who.time;
    for (TweakId id : a.ids) backup.effects.push_back(EffectWord(ReadEffect(id).state));
    const std::string text = WriteBackup(backup);
    switch (env.files->CreateNew(a.backupFile, text)) {
        case FileResult::Ok: break;
        case FileResult::Exists:
            return Fail(env, kExitUsage,
                        "backup file " + a.backupFile + " exists already; it is not overwritten, nothing was changed");
        default:
            return Fail(env, kExitUsage, "cannot write backup file " + a.backupFile + "; nothing was changed");
    }
    std::string back;
    if (env.files->ReadWhole(a.backupFile, text.size(), &back) != FileResult::Ok || back != text) {
        return Fail(env, kExitUsage, "backup file " + a.backupFile + " does not read back as written; nothing was changed");
    }
    lines.Out("backup of " + std::to_string(backup.entries.size()) + " entries written to " + a.backupFile + "\n");
    return kExitDone;
}

int Apply(const Arguments& a, CliEnv& env, IConsole& lines) {
    if (a.hasBackup) {
        const int r = WriteBackupFile(a, env, lines);
        if (r != kExitDone) return r;
    }
    Report report(lines);
    {
        RecordingPlatform recording(env.platform, report, env.lastError);
        ql::ScopedPlatform scope(recording.Get());
        ApplyEach(a.ids, [&](std::size_t i) {
            recording.SetTag(static_cast<int>(i));
            report.SetContext("apply " + std::to_string(a.ids[i]));
            const std::string label = TweakLabel(a.ids[i], env.labels);
            report.Info(label.empty() ? "(no label)" : label);
            const std::string skip = SkipReason(a.ids[i]);
            if (!skip.empty()) report.Info(skip);
        });
    }
    return Verify(env, a.ids, "apply", Goal::InEffect, report, lines);
}

int Restore(const Arguments& a, CliEnv& env, IConsole& lines) {
    Report report(lines);
    {
        RecordingPlatform recording(env.platform, report, env.lastError);
        ql::ScopedPlatform scope(recording.Get());
        CTweakEngine engine;
        for (TweakId id : a.ids) {
            report.SetContext("restore " + std::to_string(id));
            report.Info(TweakLabel(id, env.labels).empty() ? "(no label)" : TweakLabel(id, env.labels));
            if (!ql::FindCatalogEntry(id)) {
                report.Info("not in the catalog: nothing to do");
                continue;
            }
            if (!Restorable(id)) {
                report.Info("cannot be undone: nothing to do");
                continue;
            }
            engine.RestoreTweak(id);
        }
    }
    return Verify(env, a.ids, "restore", Goal::DefaultBack, report, lines);
}

std::string EntryPlace(const BackupEntry& e) {
    switch (e.kind) {
        case EntryKind::Key: return "key " + KeyText(e.root, e.path);
        case EntryKind::Value: return "value " + KeyText(e.root, e.path) + " [" + e.name + "]";
        case EntryKind::Service: return "service " + e.name;
    }
    return std::string();
}
// The places a dry run of apply for the backup's ids touches: only these
// may a backup put back. Each with the positions in the id list whose
// tweak touches it.
class Touched {
public:
    explicit Touched(const ql::ChangeRecord& record) {
        using K = ql::ChangeKind;
        for (const ql::RecordedChange& narrow : record.changes) {
            const ql::RecordedChange c = WithUtf8Names(narrow);
            switch (c.kind) {
                case K::SetValue:
                case K::DeleteValue:
                    Add(m_places, SubjectOf(EntryKind::Value, c.root, c.key, c.value), c.tag);
                    break;
                case K::CreateKey:
                    Add(m_places, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                    break;
                case K::DeleteKey:
                    Add(m_places, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                    Add(m_deletedKeys, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                    break;
                case K::OpenForChange:
                    if (!c.service.empty()) {
                        Add(m_places, SubjectOf(EntryKind::Service, 0, std::string(), c.service), c.tag);
                    }
                    break;
                case K::SetStartType:
                case K::StopService:
                case K::StartService:
                    Add(m_places, SubjectOf(EntryKind::Service, 0, std::string(), c.service), c.tag);
                    break;
                case K::StartProgram:
                    m_programTags.insert(c.tag);
                    break;
                case K::Wait:
                    break;
            }
        }
    }
    bool Has(const BackupEntry& e) const { return !TagsOf(e).empty(); }

    // The positions whose tweak touches the entry's place; for a value, its
    // key's deletion too (its values go with it).
    std::set<int> TagsOf(const BackupEntry& e) const {
        std::set<int> tags;
        const auto place = m_places.find(SubjectOf(e));
        if (place != m_places.end()) tags = place->second;
        if (e.kind == EntryKind::Value) {
            const auto key = m_deletedKeys.find(SubjectOf(EntryKind::Key, e.root, e.path, std::string()));
            if (key != m_deletedKeys.end()) tags.insert(key->second.begin(), key->second.end());
        }
        return tags;
    }
    bool StartsProgram(int tag) const { return m_programTags.count(tag) != 0; }

private:
    using Places = std::unordered_map<std::string, std::set<int>>;
    static void Add(Places& places, const std::string& subject, int tag) { places[subject].insert(tag); }

    Places m_places;
    Places m_deletedKeys;
    std::set<int> m_programTags;
};

// The engine's answer now against the one the backup recorded.
std::string EffectChange(EffectState now, const std::string& before) {
    if (now == EffectState::InEffect && before == EffectWord(EffectState::NotInEffect)) {
        return "the tweak is in effect, and was not before";
    }
    if (now == EffectState::NotInEffect && before == EffectWord(EffectState::InEffect)) {
        return "the tweak is not in effect, but was before";
    }
    return std::string("the tweak's state is ") + EffectWord(now) + ", recorded " + before;
}

// After undo, every place of the backup is read again, and each id says
// whether what its tweak touched is back as recorded. What a program step
// did cannot be put back: an id whose program took effect is not back.
int VerifyUndo(CliEnv& env, const Backup& backup, const Touched& touched, UndoTarget& target, int changedSince,
               const Report& report, IConsole& lines) {
    const std::vector<PlaceCheck> checks = ReadBack(backup, target);
    // The positions in the id list whose tweak touches each place.
    std::vector<std::set<int>> tagsOf;
    for (const PlaceCheck& c : checks) tagsOf.push_back(touched.TagsOf(*c.entry));
    IdResults results;
    for (TweakId id : Distinct(backup.ids)) {
        std::set<int> positions;
        for (std::size_t i = 0; i < backup.ids.size(); ++i) {
            if (backup.ids[i] == id) positions.insert(static_cast<int>(i));
        }
        std::size_t places = 0;
        std::vector<std::string> notBack;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const bool ours = std::any_of(tagsOf[i].begin(), tagsOf[i].end(),
                                          [&](int tag) { return positions.count(tag) != 0; });
            if (!ours) continue;
            ++places;
            if (!checks[i].back) notBack.push_back(checks[i].why);
        }
        bool program = false;
        for (int p : positions) program = program || touched.StartsProgram(p);

        const std::string context = "undo " + std::to_string(id);
        const Effect now = ReadEffect(id);
        const std::string before = backup.effects[static_cast<std::size_t>(*positions.begin())];
        const std::string cannot = program ? "what its program step did cannot be undone: " : "";
        std::string why;
        if (!notBack.empty()) {
            why = notBack.front();
            if (notBack.size() > 1) {
                why += " (and " + std::to_string(notBack.size() - 1) + " more " +
                       (notBack.size() == 2 ? "place" : "places") + ")";
            }
        } else if (before != kUnknownEffect && before != EffectWord(now.state)) {
            why = cannot + EffectChange(now.state, before);
        } else if (before == kUnknownEffect && program && now.state == EffectState::InEffect) {
            why = cannot + "the tweak is in effect (the backup does not say whether it was before)";
        }
        if (why.empty() && now.state == EffectState::NotApplicable && places == 0) {
            results.notApplicable.push_back(id);
            lines.Out(context + ": does not apply: " + now.why + "\n");
            continue;
        }
        if (why.empty()) {
            results.reached.push_back(id);
            lines.Out(context + (places == 0 ? ": as before, nothing recorded to put back\n"
                                             : ": back as recorded (" + std::to_string(places) +
                                                   (places == 1 ? " place)\n" : " places)\n")));
            continue;
        }
        lines.Out(context + ": not back: " + why + "\n");
        results.Miss(id, why);
    }
    if (changedSince > 0) {
        env.console->Err(std::string(kProgram) + ": " + std::to_string(changedSince) +
                         (changedSince == 1 ? " place was" : " places were") +
                         " changed since the backup and left as they are; --force puts them back\n");
    }
    const int code = Conclude(env, "undo", "back as recorded", "not back", results, report);
    return code == kExitDone && changedSince > 0 ? kExitRefused : code;
}

int Undo(const Arguments& a, CliEnv& env, IConsole& lines) {
    std::string text;
    switch (env.files->ReadWhole(a.file, kMaxBackupBytes, &text)) {
        case FileResult::Ok: break;
        case FileResult::TooLarge:
            return Fail(env, kExitUsage,
                        a.file + ": larger than " + std::to_string(kMaxBackupBytes / 1024) +
                            " KiB, no backup is that large; nothing was changed");
        default: return Fail(env, kExitUsage, "cannot read backup file " + a.file);
    }
    Backup backup;
    std::string error;
    // The whole file is checked before the first change.
    if (ParseBackup(text, &backup, &error) != ParseError::None) {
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
    const ql::ChangeRecord record = DryRunApply(backup.ids, env.platform, *env.probe, env.lastError, true);
    const Touched touched(record);
    for (const BackupEntry& e : backup.entries) {
        if (!touched.Has(e)) {
            return Fail(env, kExitUsage,
                        a.file + ": line " + std::to_string(e.line) + ": " + EntryPlace(e) +
                            " is nothing that applying " + IdList(backup.ids) + " changes; nothing was changed");
        }
    }
    Report report(lines);
    report.SetContext("undo");
    report.Info("backup of " + backup.time + " for ids " + IdList(backup.ids));
    for (const ql::RecordedChange& c : record.changes) {
        if (c.kind == ql::ChangeKind::StartProgram) {
            report.Info("what this program step did cannot be undone: " + ChangeText(c));
        }
    }
    RecordingPlatform recording(env.platform, report, env.lastError);
    UndoTarget target{*env.exact, env.platform, recording.Get(), *env.probe, report, env.lastError, a.force};
    const int changed = RunUndo(backup, target);
    return VerifyUndo(env, backup, touched, target, changed, report, lines);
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
    if (IsChanging(a.command)) {
        std::string why = "the check could not be made";
        if (!env.adminRights || !env.adminRights(&why)) {
            return Fail(env, kExitNoRights,
                        std::string(CommandName(a.command)) + " needs administrator rights (" + why +
                            "); nothing was changed");
        }
    }
    // Everything reads the system through the real backends; the changing
    // commands put the recording decorators in front of them.
    ql::ScopedPlatform scope(env.platform);
    QuietConsole quiet(*env.console);
    IConsole& lines = a.quiet ? static_cast<IConsole&>(quiet) : *env.console;
    switch (a.command) {
        case Command::Status: return Status(a, env);
        case Command::Check: return Check(a, env);
        case Command::Plan: return Plan(a, env);
        case Command::Apply: return Apply(a, env, lines);
        case Command::Undo: return Undo(a, env, lines);
        case Command::Restore: return Restore(a, env, lines);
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

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, &a, &error)) {
        return Fail(env, kExitUsage, error + " (quietlynx-cli help shows the usage)");
    }
    const int code = RunCaught(a, env);
    // Output that did not arrive is no result, whatever the command did.
    if (const long failure = env.console->OutFailure()) {
        return Fail(env, kExitRefused, "cannot write to standard output (" + ResultText(failure) + ")");
    }
    return code;
}

}  // namespace qlcli
