#include "cli/gpo_command.h"

#include "cli/gpo_export.h"
#include "cli/engine_run.h"

namespace qlcli {

namespace {

constexpr std::uint32_t kFirstVersion = 0x00010001;  // user part 1, machine part 1

int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err("quietlynx-cli: " + message + "\n");
    return code;
}

std::string Join(const std::string& dir, const char* name) {
    return dir.empty() || dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

bool WriteChecked(IGpoFiles& files, const std::string& path, const std::string& bytes) {
    std::string back;
    bool missing = false;
    return files.WriteFile(path, bytes) && files.ReadFile(path, &back, &missing) && back == bytes;
}

}  // namespace

int ExportGpo(const Arguments& a, CliEnv& env) {
    if (!env.gpoFiles) return Fail(env, kExitUsage, "no file system to write a Group Policy object into");
    IGpoFiles& files = *env.gpoFiles;
    const std::string& dir = a.gpoDir;
    const DirState state = files.Inspect(dir);
    switch (state) {
        case DirState::NotAFolder:
            return Fail(env, kExitUsage, a.gpoDir + " exists and is not a folder; nothing was written");
        case DirState::Link:
            return Fail(env, kExitUsage, a.gpoDir + " is a link or junction; nothing was written through it");
        case DirState::NotEmpty:
            if (!a.force) {
                return Fail(env, kExitUsage, a.gpoDir + " is not empty; nothing was written (--force writes into it)");
            }
            break;
        default:
            break;
    }
    std::uint32_t version = kFirstVersion;
    if (state == DirState::NotEmpty) {
        // A folder written before keeps counting, so that clients see the
        // new files as a new version.
        std::string bytes, why;
        bool missing = false;
        std::uint32_t previous = 0;
        if (files.ReadFile(Join(dir, kGptIniFile), &bytes, &missing) && ReadGptIni(bytes, &previous, &why)) {
            version = NextGpoVersion(previous);
        }
    }

    const GpoContent gpo = BuildGpo(a.ids, DryRunApply(a.ids, env.platform, *env.probe, env.lastError));
    const std::string summary = GpoSummary(gpo, env.labels);

    for (const char* sub : {"", "Machine", "User", "Machine\\Microsoft", "Machine\\Microsoft\\Windows NT",
                            "Machine\\Microsoft\\Windows NT\\SecEdit"}) {
        const std::string path = *sub ? Join(dir, sub) : dir;
        if (!files.MakeFolder(path)) {
            return Fail(env, kExitUsage, "cannot create the folder " + path + " (or it is a link)");
        }
    }
    // gpt.ini last: a folder whose writing broke off does not announce a
    // new version.
    const struct {
        const char* name;
        std::string bytes;
    } outputs[] = {
        {kMachinePolFile, WriteRegistryPol(gpo.machine)},
        {kUserPolFile, WriteRegistryPol(gpo.user)},
        {kTemplateFile, WriteSecurityTemplate(gpo.services)},
        {kReadmeFile, GpoReadme(summary)},
        {kGptIniFile, WriteGptIni(version)},
    };
    for (const auto& o : outputs) {
        if (!WriteChecked(files, Join(dir, o.name), o.bytes)) {
            return Fail(env, kExitUsage, "cannot write " + Join(a.gpoDir, o.name));
        }
    }
    env.console->Out("Group Policy object written to " + a.gpoDir + ", version " + std::to_string(version) + "\n" +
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
    return kExitDone;
}

}  // namespace qlcli
