#include "cli/cli_main.h"

#include <new>
#include <stdexcept>
#include <unordered_set>

#include "cli/arguments.h"
#include "cli/backup_capture.h"
#include "cli/backup_format.h"
#include "cli/change_text.h"
#include "cli/engine_run.h"
#include "cli/gpo_command.h"
#include "cli/recording.h"
#include "cli/regedit_writer.h"
#include "cli/status.h"
#include "cli/undo.h"
#include "engine/catalog.h"

namespace qlcli {

namespace {

const char kProgram[] = "quietlynx-cli";

int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err(std::string(kProgram) + ": " + message + "\n");
    return code;
}

// The exit code of a changing command, with its one-line summary when the
// system refused something.
int Outcome(CliEnv& env, const Report& report) {
    if (report.Refusals() == 0) return kExitDone;
    return Fail(env, kExitRefused,
                "the system refused " + std::to_string(report.Refusals()) +
                    (report.Refusals() == 1 ? " change" : " changes") + "; see the lines marked \"refused\"");
}

std::string IdList(const std::vector<TweakId>& ids) {
    std::string list;
    for (TweakId id : ids) list += (list.empty() ? "" : " ") + std::to_string(id);
    return list;
}

ql::ChangeRecord DryRun(const std::vector<TweakId>& ids, CliEnv& env) {
    return DryRunApply(ids, env.platform, *env.probe, env.lastError);
}

int Status(const Arguments& a, CliEnv& env) {
    const std::vector<TweakId> ids = a.ids.empty() ? CatalogIds() : a.ids;
    std::vector<TweakStatus> rows;
    for (TweakId id : ids) rows.push_back(ReadStatus(id, *env.probe, env.labels));
    env.console->Out(a.json ? StatusJson(rows) : StatusText(rows));
    return kExitDone;
}

int Plan(const Arguments& a, CliEnv& env) {
    env.console->Out(PlanText(a.ids, DryRun(a.ids, env), env.labels));
    return kExitDone;
}

int Export(const Arguments& a, CliEnv& env) {
    if (a.hasGpo) return ExportGpo(a, env);
    env.console->Out(ExportText(a.ids, DryRun(a.ids, env), env.labels));
    return kExitDone;
}

// Records the state before anything changes. A backup that cannot be made
// whole stops the apply before its first change.
int WriteBackupFile(const Arguments& a, CliEnv& env) {
    Backup backup;
    std::string error;
    if (!CaptureBackup(a.ids, DryRun(a.ids, env), *env.exact, *env.probe, env.lastError, &backup, &error)) {
        return Fail(env, kExitRefused, error + "; no backup written, nothing was changed");
    }
    const Identity who = env.identity();
    backup.computer = who.computer;
    backup.user = who.user;
    backup.time = who.time;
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
    env.console->Err("backup of " + std::to_string(backup.entries.size()) + " entries written to " +
                     a.backupFile + "\n");
    return kExitDone;
}

int Apply(const Arguments& a, CliEnv& env) {
    if (a.hasBackup) {
        const int r = WriteBackupFile(a, env);
        if (r != kExitDone) return r;
    }
    Report report(*env.console);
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
    return Outcome(env, report);
}

int Restore(const Arguments& a, CliEnv& env) {
    Report report(*env.console);
    RecordingPlatform recording(env.platform, report, env.lastError);
    ql::ScopedPlatform scope(recording.Get());
    CTweakEngine engine;
    for (TweakId id : a.ids) {
        report.SetContext("restore " + std::to_string(id));
        report.Info(TweakLabel(id, env.labels).empty() ? "(no label)" : TweakLabel(id, env.labels));
        const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
        if (!entry) {
            report.Info("not in the catalog: nothing to do");
            continue;
        }
        if (!ql::IsRestorable(*entry)) {
            report.Info("cannot be undone: nothing to do");
            continue;
        }
        engine.RestoreTweak(id);
    }
    return Outcome(env, report);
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
// may a backup put back.
struct Touched {
    std::unordered_set<std::string> places;
    std::unordered_set<std::string> deletedKeys;  // their values go with them

    explicit Touched(const ql::ChangeRecord& record) {
        using K = ql::ChangeKind;
        for (const ql::RecordedChange& narrow : record.changes) {
            const ql::RecordedChange c = WithUtf8Names(narrow);
            switch (c.kind) {
                case K::SetValue:
                case K::DeleteValue:
                    places.insert(SubjectOf(EntryKind::Value, c.root, c.key, c.value));
                    break;
                case K::CreateKey:
                    places.insert(SubjectOf(EntryKind::Key, c.root, c.key, std::string()));
                    break;
                case K::DeleteKey:
                    places.insert(SubjectOf(EntryKind::Key, c.root, c.key, std::string()));
                    deletedKeys.insert(SubjectOf(EntryKind::Key, c.root, c.key, std::string()));
                    break;
                case K::OpenForChange:
                    if (!c.service.empty()) places.insert(SubjectOf(EntryKind::Service, 0, std::string(), c.service));
                    break;
                case K::SetStartType:
                case K::StopService:
                case K::StartService:
                    places.insert(SubjectOf(EntryKind::Service, 0, std::string(), c.service));
                    break;
                case K::StartProgram:
                case K::Wait:
                    break;
            }
        }
    }
    bool Has(const BackupEntry& e) const {
        if (places.count(SubjectOf(e))) return true;
        return e.kind == EntryKind::Value && deletedKeys.count(SubjectOf(EntryKind::Key, e.root, e.path, std::string()));
    }
};

int Undo(const Arguments& a, CliEnv& env) {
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
    Report report(*env.console);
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
    if (changed > 0) {
        return Fail(env, kExitRefused,
                    std::to_string(changed) + (changed == 1 ? " place was" : " places were") +
                        " changed since the backup and left as they are; --force puts them back");
    }
    return Outcome(env, report);
}

int Run(const Arguments& a, CliEnv& env) {
    // Everything reads the system through the real backends; the changing
    // commands put the recording decorators in front of them.
    ql::ScopedPlatform scope(env.platform);
    switch (a.command) {
        case Command::Help:
            env.console->Out(UsageText());
            return kExitDone;
        case Command::Status: return Status(a, env);
        case Command::Plan: return Plan(a, env);
        case Command::Apply: return Apply(a, env);
        case Command::Undo: return Undo(a, env);
        case Command::Restore: return Restore(a, env);
        case Command::Export: return Export(a, env);
        case Command::ShowGpo: return ShowGpo(a, env);
    }
    return kExitUsage;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, &a, &error)) {
        return Fail(env, kExitUsage, error + " (quietlynx-cli help shows the usage)");
    }
    try {
        return Run(a, env);
    } catch (const std::bad_alloc&) {
        return Fail(env, kExitOutOfMemory, "out of memory");
    } catch (const std::length_error&) {
        return Fail(env, kExitOutOfMemory, "out of memory");
    }
}

}  // namespace qlcli
