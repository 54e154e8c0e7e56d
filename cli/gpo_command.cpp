#include "cli/gpo_command.h"

#include "engine/run/desired_state.h"
#include "engine/run/engine_run.h"
#include "formats/gpo_export.h"
#include "formats/text.h"

namespace qlcli {

namespace {

int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err("quietlynx-cli: " + EscapeControls(message) + "\n");
    return code;
}

}  // namespace

int ExportGpo(const Arguments& a, CliEnv& env) {
    if (!env.gpoFiles) return Fail(env, kExitUsage, "no file system to write a Group Policy object into");
    const bool desired = !a.here;
    const ql::ChangeRecord record = desired ? DesiredStateRun(a.ids, env.platform, *env.probe, env.lastError)
                                            : DryRunApply(a.ids, env.platform, *env.probe, env.lastError);
    const GpoContent gpo = BuildGpo(a.ids, record, desired);
    const std::string summary = GpoSummary(gpo, env.labels);
    std::uint32_t version = 0;
    std::string error;
    if (!WriteGpoFolder(*env.gpoFiles, a.gpoDir, a.force, gpo, summary, &version, &error)) {
        return Fail(env, kExitUsage, error);
    }
    env.console->Out("Group Policy object written to " + EscapeControls(a.gpoDir) + ", version " + std::to_string(version) + "\n" +
                     summary);
    if (gpo.Empty()) {
        env.console->Err("quietlynx-cli: the Group Policy object in " + a.gpoDir +
                         " changes nothing; see the summary\n");
    }
    return kExitDone;
}

int ShowGpo(const Arguments& a, CliEnv& env) {
    if (!env.gpoFiles) return Fail(env, kExitUsage, "no file system to read a Group Policy object from");
    GpoRead gpo;
    std::string error;
    if (!ReadGpoFolder(*env.gpoFiles, a.file, &gpo, &error)) {
        return Fail(env, kExitUsage, a.file + ": " + error);
    }
    env.console->Out(GpoShowText(gpo));
    if (!gpo.foreign.empty()) {
        // Copied as the README says, the rest goes along and the client
        // acts on what it knows of it.
        return Fail(env, kExitRefused,
                    a.file + " holds more than quietlynx writes: " + std::to_string(gpo.foreign.size()) +
                        (gpo.foreign.size() == 1 ? " entry" : " entries") + " listed above");
    }
    return kExitDone;
}

}  // namespace qlcli
