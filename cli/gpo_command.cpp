#include "cli/gpo_command.h"

#include "cli/run/catalog_texts.h"
#include "cli/run/step_changes.h"
#include "cli/run/converge_run.h"
#include "cli/formats/text.h"
#include "base/names.h"

namespace qlcli {

namespace {

std::string Join(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '\\' || dir.back() == '/' ? dir + name : dir + "\\" + name;
}

// What a write made, so that a failed export takes it away again.
class Made {
public:
    explicit Made(IGpoFiles& files) : m_files(files) {}
    ~Made() {
        if (!m_kept) Undo();
        m_files.ReleaseFolders();
    }
    void Folder(const std::string& path) { m_folders.push_back(path); }
    void File(const std::string& path) { m_filesMade.push_back(path); }
    void Keep() { m_kept = true; }

private:
    void Undo() {
        for (const std::string& f : m_filesMade) m_files.RemoveFile(f);
        // A held folder cannot be removed; the files in it are gone already.
        m_files.ReleaseFolders();
        for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) m_files.RemoveFolder(*it);
    }
    IGpoFiles& m_files;
    std::vector<std::string> m_folders, m_filesMade;
    bool m_kept = false;
};

bool WriteChecked(IGpoFiles& files, const std::string& path, const std::string& bytes) {
    std::string back;
    bool missing = false;
    return files.WriteFile(path, bytes) && files.ReadFile(path, &back, &missing) && back == bytes;
}

GpoPart ReadPart(IGpoFiles& files, const std::string& dir, const char* name) {
    GpoPart part;
    bool missing = false;
    if (files.ReadFile(dir + "\\" + name, &part.bytes, &missing)) {
        part.state = GpoPartState::Present;
    } else {
        part.state = missing ? GpoPartState::Missing : GpoPartState::Unreadable;
        part.bytes.clear();
    }
    return part;
}

int Fail(CliEnv& env, int code, const std::string& message) {
    env.console->Err("quietlynx-cli: " + EscapeControls(message) + "\n");
    return code;
}

}  // namespace

bool WriteGpoFolder(IGpoFiles& files, const std::string& dir, bool force, const GpoContent& gpo,
                    const std::string& summary, std::uint32_t* version, std::string* error) {
    const auto fail = [error](const std::string& why) {
        *error = why;
        return false;
    };
    switch (files.Inspect(dir)) {
        case DirState::NotAFolder: return fail(dir + " exists and is not a folder; nothing was written");
        case DirState::Link: return fail(dir + " is a link or junction; nothing was written through it");
        default: break;
    }
    Made made(files);
    bool created = false;
    if (!files.HoldFolder(dir, &created)) {
        return fail("cannot create the folder " + dir + " (or it or a folder on its path is a link)");
    }
    if (created) made.Folder(dir);
    // Asked again now that nobody can swap it.
    const DirState state = created ? DirState::Empty : files.Inspect(dir);
    if (state == DirState::NotEmpty && !force) {
        return fail(dir + " is not empty; nothing was written (--force writes into it)");
    }
    std::string earlier;
    bool missing = false;
    const bool hasEarlier = state == DirState::NotEmpty && files.ReadFile(Join(dir, kGptIniFile), &earlier, &missing);
    *version = GpoVersionOver(hasEarlier ? &earlier : nullptr);
    for (const char* sub : kGpoSubfolders) {
        const std::string path = Join(dir, sub);
        if (!files.HoldFolder(path, &created)) {
            return fail("cannot create the folder " + path + " (or it or a folder on its path is a link)");
        }
        if (created) made.Folder(path);
    }
    for (const GpoFileBytes& o : GpoFilesOf(gpo, summary, *version)) {
        const std::string path = Join(dir, o.name);
        std::string old;
        bool absent = false;
        const bool existed = files.ReadFile(path, &old, &absent) || !absent;
        if (!existed) made.File(path);
        if (!WriteChecked(files, path, o.bytes)) return fail("cannot write " + path);
    }
    made.Keep();
    return true;
}

bool ReadGpoFolder(IGpoFiles& files, const std::string& dir, GpoRead* out, std::string* error) {
    GpoFolderBytes folder;
    folder.gptIni = ReadPart(files, dir, kGptIniFile);
    folder.machinePol = ReadPart(files, dir, kMachinePolFile);
    folder.userPol = ReadPart(files, dir, kUserPolFile);
    folder.securityTemplate = ReadPart(files, dir, kTemplateFile);
    std::vector<GpoEntry> entries;
    folder.listed = files.List(dir, &entries);
    if (files.Inspect(dir) == DirState::Link) folder.entries.push_back(GpoFolderEntry{std::string(), true, true});
    for (const GpoEntry& e : entries) folder.entries.push_back(GpoFolderEntry{e.path, e.folder, e.link});
    return ReadGpo(folder, out, error);
}

int ExportGpo(const Arguments& a, CliEnv& env) {
    if (!env.gpoFiles) return Fail(env, kExitUsage, "no file system to write a Group Policy object into");
    const bool desired = !a.here;
    const ql::ChangeRecord record = desired ? DesiredStateRun(a.ids, env.platform)
                                            : ConvergedDryRun(a.ids, env.platform, *env.probe, env.lastError, nullptr, false);
    const GpoContent gpo = BuildGpo(a.ids, record, desired, CatalogTexts(env.labels));
    const std::string summary = GpoSummary(gpo, CatalogTexts(env.labels));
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
