#include "cli/gpo_export.h"

#include "cli/change_text.h"

namespace qlcli {

const char kGptIniFile[] = "gpt.ini";
const char kMachinePolFile[] = "Machine\\Registry.pol";
const char kUserPolFile[] = "User\\Registry.pol";
const char kTemplateFile[] = "Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf";
const char kReadmeFile[] = "README.txt";

namespace {

bool IsBelowOrSame(const std::string& path, const std::string& key) {
    if (path.size() < key.size() || !SameName(path.substr(0, key.size()), key)) return false;
    return path.size() == key.size() || path[key.size()] == '\\';
}

// A key the client creates anyway for a later entry at or below it needs no
// entry of its own.
void DropImpliedKeys(std::vector<PolicyChange>& changes) {
    std::vector<PolicyChange> kept;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        bool implied = false;
        if (changes[i].kind == PolicyKind::CreateKey) {
            for (std::size_t k = i + 1; k < changes.size() && !implied; ++k) {
                const bool creates = changes[k].kind == PolicyKind::SetValue || changes[k].kind == PolicyKind::CreateKey;
                implied = creates && IsBelowOrSame(changes[k].key, changes[i].key);
            }
        }
        if (!implied) kept.push_back(changes[i]);
    }
    changes = std::move(kept);
}

PolicyChange PolicyOf(const ql::RecordedChange& c) {
    PolicyChange p;
    p.key = c.key;
    switch (c.kind) {
        case ql::ChangeKind::SetValue:
            p.kind = PolicyKind::SetValue;
            p.name = c.value;
            p.type = c.type;
            p.data = c.data;
            break;
        case ql::ChangeKind::DeleteValue:
            p.kind = PolicyKind::DeleteValue;
            p.name = c.value;
            break;
        case ql::ChangeKind::CreateKey:
            p.kind = PolicyKind::CreateKey;
            break;
        default:
            p.kind = PolicyKind::DeleteKey;
            break;
    }
    return p;
}

// Why a call that succeeds here has no place in the GPO; "" when it has one.
std::string LeftOutReason(const ql::RecordedChange& c) {
    if (ql::IsRegistryChange(c.kind)) {
        if (c.root == ql::kUsers) return "Group Policy does not write below HKEY_USERS (here the .DEFAULT profile)";
        if (c.root == ql::kClassesRoot) return "Group Policy does not write HKEY_CLASSES_ROOT";
        if (c.root != ql::kLocalMachine && c.root != ql::kCurrentUser) return "no policy file for this root";
        return PolicyProblem(PolicyOf(c));
    }
    switch (c.kind) {
        case ql::ChangeKind::SetStartType:
            return ServiceProblem(ServiceSetting{c.service, c.startType, std::string()});
        case ql::ChangeKind::StopService:
            return "Group Policy sets the start type only; the disabled service stops at the next restart";
        case ql::ChangeKind::StartService:
            return "Group Policy does not start services";
        case ql::ChangeKind::StartProgram:
            return "a program step cannot be expressed in a Group Policy object";
        default:
            return std::string();
    }
}

void AddLines(std::string& out, const char* head, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out += std::string("  ") + head + l + "\n";
}

bool ReadPart(IGpoFiles& files, const std::string& dir, const char* name, bool* present, std::string* bytes,
              std::string* error) {
    bool missing = false;
    *present = files.ReadFile(dir + "\\" + name, bytes, &missing);
    if (*present || missing) return true;
    *error = std::string(name) + ": cannot be read";
    return false;
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string CRLF(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

std::string PolicyChangeText(ql::RegKey root, const PolicyChange& c) {
    ql::RecordedChange r;
    r.root = root;
    r.key = c.key;
    r.value = c.name;
    r.type = c.type;
    r.data = c.data;
    switch (c.kind) {
        case PolicyKind::SetValue: r.kind = ql::ChangeKind::SetValue; break;
        case PolicyKind::DeleteValue: r.kind = ql::ChangeKind::DeleteValue; break;
        case PolicyKind::CreateKey: r.kind = ql::ChangeKind::CreateKey; break;
        case PolicyKind::DeleteKey: r.kind = ql::ChangeKind::DeleteKey; break;
    }
    std::string text = ChangeText(r);
    if (c.kind == PolicyKind::DeleteKey) text += " with everything below it";
    return text;
}

std::string ServiceSettingText(const ServiceSetting& s) {
    ql::RecordedChange r;
    r.kind = ql::ChangeKind::SetStartType;
    r.service = s.name;
    r.startType = s.startType;
    std::string text = ChangeText(r);
    if (!s.acl.empty()) text += " and its permissions to " + s.acl;
    return text;
}

GpoContent BuildGpo(const std::vector<TweakId>& ids, const ql::ChangeRecord& record) {
    GpoContent gpo;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        GpoIdSummary sum;
        sum.id = ids[i];
        const std::string skip = SkipReason(ids[i]);
        if (!skip.empty()) sum.nothing.push_back(skip);
        for (const ql::RecordedChange& c : record.changes) {
            if (c.tag != static_cast<int>(i) || c.kind == ql::ChangeKind::Wait) continue;
            const std::string change = ChangeText(c);
            // A call that fails changes nothing here, and a GPO made from it
            // must not change more than apply does.
            if (c.result != 0) {
                sum.nothing.push_back(change + " (fails here: " + ResultText(c.result) + ")");
                continue;
            }
            const std::string reason = LeftOutReason(c);
            if (!reason.empty()) {
                sum.leftOut.push_back(change + " (" + reason + ")");
                continue;
            }
            // What already is as the tweak wants it stays in the GPO too:
            // Group Policy keeps it so.
            sum.carried.push_back(change);
            if (c.kind == ql::ChangeKind::SetStartType) {
                gpo.services.push_back(ServiceSetting{c.service, c.startType, std::string()});
            } else {
                (c.root == ql::kLocalMachine ? gpo.machine : gpo.user).push_back(PolicyOf(c));
            }
        }
        gpo.ids.push_back(std::move(sum));
    }
    DropImpliedKeys(gpo.machine);
    DropImpliedKeys(gpo.user);
    return gpo;
}

std::string GpoSummary(const GpoContent& gpo, const LabelFn& labels) {
    std::string out;
    if (gpo.Empty()) {
        out += "This Group Policy object changes nothing: none of the ids has a change here that Group Policy can carry.\n";
    } else {
        out += "Machine\\Registry.pol: " + Count(gpo.machine.size(), "entry", "entries") + "; User\\Registry.pol: " +
               Count(gpo.user.size(), "entry", "entries") + "; GptTmpl.inf: " +
               Count(gpo.services.size(), "service", "services") + ".\n";
    }
    for (const GpoIdSummary& s : gpo.ids) {
        out += "\n" + TweakTitle(s.id, labels) + "\n";
        if (s.carried.empty()) out += "  nothing of this id is in the GPO\n";
        AddLines(out, "in the GPO: ", s.carried);
        AddLines(out, "left out: ", s.leftOut);
        AddLines(out, "no change here: ", s.nothing);
    }
    return out;
}

std::string GpoReadme(const std::string& summary) {
    return CRLF(std::string(
               "Quietlynx tweaks as a Group Policy object\n"
               "=========================================\n"
               "\n"
               "Made by quietlynx-cli export --gpo from the changes that quietlynx-cli apply\n"
               "would make on the computer where it ran. Group Policy applies them at every\n"
               "start and logon and again every 90 minutes, so they stay.\n"
               "\n"
               "  Machine\\Registry.pol   registry changes below HKEY_LOCAL_MACHINE\n"
               "  User\\Registry.pol      registry changes below HKEY_CURRENT_USER of every\n"
               "                         user the GPO applies to\n"
               "  Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf\n"
               "                         start types of services (security template)\n"
               "  gpt.ini                the GPO's version\n"
               "\n"
               "One computer without a domain (its local policy):\n"
               "  1. Save a copy of %SystemRoot%\\System32\\GroupPolicy if it exists; the\n"
               "     local policy's own settings are replaced.\n"
               "  2. Copy gpt.ini, Machine and User into %SystemRoot%\\System32\\GroupPolicy.\n"
               "  3. Run gpupdate /force (or restart).\n"
               "\n"
               "A domain GPO:\n"
               "  1. Create the GPO in the Group Policy editor and note its folder\n"
               "     \\\\DOMAIN\\SYSVOL\\DOMAIN\\Policies\\{GUID}.\n"
               "  2. Copy Machine and User into that folder.\n"
               "  3. Raise the GPO's version, or clients keep what they had: change any\n"
               "     setting of the GPO in the editor and set it back (this also registers\n"
               "     the parts the GPO now holds), or set Version in its gpt.ini and the\n"
               "     versionNumber of its directory object to one number above both.\n"
               "  4. For the services, import Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf\n"
               "     under Computer Configuration, Windows Settings, Security Settings.\n"
               "\n"
               "quietlynx-cli show-gpo FOLDER prints what the files of such a folder do.\n"
               "\n"
               "What the GPO carries, per tweak\n"
               "-------------------------------\n") +
           summary);
}

bool ReadGpoFolder(IGpoFiles& files, const std::string& dir, GpoRead* out, std::string* error) {
    GpoRead gpo;
    std::string bytes;
    bool present = false;
    if (!ReadPart(files, dir, kGptIniFile, &present, &bytes, error)) return false;
    if (!present) {
        *error = std::string(kGptIniFile) + " is missing: not a Group Policy object's folder";
        return false;
    }
    std::string why;
    if (!ReadGptIni(bytes, &gpo.version, &why)) {
        *error = std::string(kGptIniFile) + ": " + why;
        return false;
    }
    const struct {
        const char* name;
        bool* present;
        std::vector<PolicyChange>* changes;
    } pols[] = {{kMachinePolFile, &gpo.hasMachine, &gpo.machine}, {kUserPolFile, &gpo.hasUser, &gpo.user}};
    for (const auto& p : pols) {
        if (!ReadPart(files, dir, p.name, p.present, &bytes, error)) return false;
        if (*p.present && !ReadRegistryPol(bytes, p.changes, &why)) {
            *error = std::string(p.name) + ": " + why;
            return false;
        }
    }
    if (!ReadPart(files, dir, kTemplateFile, &gpo.hasTemplate, &bytes, error)) return false;
    if (gpo.hasTemplate && !ReadSecurityTemplate(bytes, &gpo.services, &why)) {
        *error = std::string(kTemplateFile) + ": " + why;
        return false;
    }
    *out = std::move(gpo);
    return true;
}

std::string GpoShowText(const GpoRead& gpo) {
    std::string out = std::string(kGptIniFile) + ": version " + std::to_string(gpo.version) + " (machine " +
                      std::to_string(gpo.version & 0xFFFF) + ", user " + std::to_string(gpo.version >> 16) + ")\n";
    const struct {
        const char* name;
        const char* scope;
        bool present;
        ql::RegKey root;
        const std::vector<PolicyChange>* changes;
    } pols[] = {
        {kMachinePolFile, "the computer", gpo.hasMachine, ql::kLocalMachine, &gpo.machine},
        {kUserPolFile, "every user the GPO applies to, at logon", gpo.hasUser, ql::kCurrentUser, &gpo.user},
    };
    for (const auto& p : pols) {
        out += std::string(p.name) + " (" + p.scope + "):" + (p.present ? "" : " missing") + "\n";
        if (p.present && p.changes->empty()) out += "  nothing\n";
        for (const PolicyChange& c : *p.changes) out += "  " + PolicyChangeText(p.root, c) + "\n";
    }
    out += std::string(kTemplateFile) + ":" + (gpo.hasTemplate ? "" : " missing") + "\n";
    if (gpo.hasTemplate && gpo.services.empty()) out += "  nothing\n";
    for (const ServiceSetting& s : gpo.services) out += "  " + ServiceSettingText(s) + "\n";
    return out;
}

std::uint32_t NextGpoVersion(std::uint32_t previous) {
    auto next = [](std::uint32_t half) {
        const std::uint32_t n = (half + 1) & 0xFFFF;
        return n == 0 ? 1u : n;
    };
    return (next(previous >> 16) << 16) | next(previous & 0xFFFF);
}

}  // namespace qlcli
