#include "cli/cli_main.h"

#include "cli/arguments.h"
#include "cli/backup_capture.h"
#include "cli/backup_format.h"
#include "cli/file_io.h"
#include "cli/plan.h"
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

bool Restorable(TweakId id) {
    return ql::FindRestoreWrite(id) || ql::FindRestoreDeletion(id) || ql::FindServiceTweak(id) ||
           id == 14 || id == 26 || id == 27;
}

int Status(const Arguments& a, CliEnv& env) {
    const std::vector<TweakId> ids = a.ids.empty() ? CatalogIds() : a.ids;
    std::vector<TweakStatus> rows;
    for (TweakId id : ids) rows.push_back(ReadStatus(id, *env.probe, env.labels));
    env.console->Out(a.json ? StatusJson(rows) : StatusText(rows));
    return kExitDone;
}

int Plan(const Arguments& a, CliEnv& env) {
    env.console->Out(PlanText(a.ids, PlanApply(a.ids, *env.probe), env.labels));
    return kExitDone;
}

int Export(const Arguments& a, CliEnv& env) {
    env.console->Out(ExportText(a.ids, PlanApply(a.ids, *env.probe), env.labels));
    return kExitDone;
}

// Records the state before anything changes. A backup that cannot be made
// whole stops the apply before its first change.
int WriteBackupFile(const Arguments& a, CliEnv& env) {
    if (FileExists(a.backupFile)) {
        return Fail(env, kExitUsage,
                    "backup file " + a.backupFile + " exists already; it is not overwritten, nothing was changed");
    }
    Backup backup;
    std::string error;
    if (!CaptureBackup(a.ids, PlanApply(a.ids, *env.probe), *env.probe, &backup, &error)) {
        return Fail(env, kExitRefused, error + "; no backup written, nothing was changed");
    }
    const std::string text = WriteBackup(backup);
    std::string back;
    if (!WriteWholeFile(a.backupFile, text) || !ReadWholeFile(a.backupFile, &back) || back != text) {
        return Fail(env, kExitUsage, "cannot write backup file " + a.backupFile + "; nothing was changed");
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
    CTweakEngine engine;
    for (TweakId id : a.ids) {
        report.SetContext("apply " + std::to_string(id));
        const std::string skip = SkipReason(id);
        report.Info(TweakLabel(id, env.labels).empty() ? "(no label)" : TweakLabel(id, env.labels));
        if (!skip.empty()) {
            report.Info(skip);
            continue;
        }
        // Its result says nothing the report does not; the main program
        // does not look at it either.
        engine.ApplyTweak(id);
    }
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
    return Outcome(env, report);
}

int Undo(const Arguments& a, CliEnv& env) {
    std::string text;
    if (!ReadWholeFile(a.file, &text)) return Fail(env, kExitUsage, "cannot read backup file " + a.file);
    Backup backup;
    std::string error;
    // The whole file is checked before the first change.
    if (ParseBackup(text, &backup, &error) != ParseError::None) {
        return Fail(env, kExitUsage, a.file + ": " + error + "; nothing was changed");
    }
    Report report(*env.console);
    RecordingPlatform recording(env.platform, report, env.lastError);
    UndoTarget target{env.platform, recording.Get(), *env.probe, report};
    RunUndo(backup, target, env.labels);
    return Outcome(env, report);
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
    Arguments a;
    std::string error;
    if (!ParseArguments(args, &a, &error)) {
        return Fail(env, kExitUsage, error + " (quietlynx-cli help shows the usage)");
    }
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
    }
    return kExitUsage;
}

}  // namespace qlcli
