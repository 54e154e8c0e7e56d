/*
 * Turns recorded calls into the files of a Group Policy object, and reads such a folder back to
 * show what it does. On the way out BuildGpo sorts the calls into carried, left out and nothing to
 * do, GpoSummary words that, and GpoFilesOf makes the files' bytes with a version from
 * GpoVersionOver. On the way back ReadGpo checks the parts and collects what the export would not
 * have written in foreign, and GpoShowText prints the result. Both ways share the file names below
 * and word their changes through ChangeText. The code works on bytes in memory and leaves the disk
 * to its callers.
 */
#include "cli/formats/gpo_export.h"

#include "cli/formats/change_text.h"
#include "cli/formats/text.h"

namespace qlcli {

const char kGptIniFile[] = "gpt.ini";
const char kMachinePolFile[] = "Machine\\Registry.pol";
const char kUserPolFile[] = "User\\Registry.pol";
const char kTemplateFile[] = "Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf";
const char kReadmeFile[] = "README.txt";
// Each level is listed, parents before what is below them, because ReadGpo compares whole paths:
// without "Machine\\Microsoft" here, that folder of our own export would be reported as foreign.
const char* const kGpoSubfolders[kGpoSubfolderCount] = {"Machine", "User", "Machine\\Microsoft",
                                                        "Machine\\Microsoft\\Windows NT",
                                                        "Machine\\Microsoft\\Windows NT\\SecEdit"};

namespace {

// The high 16 bits count the user part and the low 16 bits the machine part, so this is 65537 in
// decimal.
constexpr std::uint32_t kFirstVersion = 0x00010001;  // user part 1, machine part 1

// The character after the prefix must be a backslash, or a sibling would pass: "Software\\Foobar"
// starts with "Software\\Foo", but has 'b' at index 12 and so is not below it.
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
            // Only later entries count. With SetValue below K, DeleteKey K, CreateKey K, the last
            // entry must stay, since the value that would have implied it was written before the
            // deletion. The search runs over the full list, not over kept, so a chain shrinks at
            // once: CreateKey A, CreateKey A\\B and a value in A\\B leave just the value.
            for (std::size_t k = i + 1; k < changes.size() && !implied; ++k) {
                const bool creates = changes[k].kind == PolicyKind::SetValue || changes[k].kind == PolicyKind::CreateKey;
                implied = creates && IsBelowOrSame(changes[k].key, changes[i].key);
            }
        }
        if (!implied) kept.push_back(changes[i]);
    }
    changes = std::move(kept);
}

// The policy client is a 64-bit program on 64-bit Windows: it writes the
// 64-bit view, where a 32-bit-view place is its Wow6432Node key.
PolicyChange PolicyOf(const ql::RecordedChange& c) {
    PolicyChange p;
    p.key = ShownPath(c.root, c.key);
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
        // Stands for DeleteKey, so pass registry changes only: any other kind would come out as
        // the deletion of a key. BuildGpo keeps to this by handling start types itself and
        // dropping the rest before it calls.
        default:
            p.kind = PolicyKind::DeleteKey;
            break;
    }
    return p;
}

// Why a call that succeeds here has no place in the GPO; "" when it has one.
std::string LeftOutReason(const ql::RecordedChange& c) {
    if (ql::IsRegistryChange(c.kind)) {
        // PlainRoot takes the view off, so a root in the 64-bit or 32-bit view compares equal to
        // the plain constant.
        const ql::RegKey root = ql::PlainRoot(c.root);
        if (root == ql::kUsers) return "Group Policy does not write below HKEY_USERS (here the .DEFAULT profile)";
        if (root == ql::kClassesRoot) return "Group Policy does not write HKEY_CLASSES_ROOT";
        if (root != ql::kLocalMachine && root != ql::kCurrentUser) return "no policy file for this root";
        // The entry is built here just to be checked; BuildGpo builds it again once the answer is
        // empty.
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
        // An empty answer means "carry it". A new kind of call needs its own case above, or
        // BuildGpo would hand it to PolicyOf, which makes a key deletion of kinds it does not
        // know.
        default:
            return std::string();
    }
}

void AddLines(std::string& out, const char* head, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) out += std::string("  ") + head + l + "\n";
}

// A part that cannot be read breaks the folder off; a missing one counts as
// not there.
bool PartReadable(const GpoPart& part, const char* name, std::string* error) {
    if (part.state == GpoPartState::Unreadable) {
        *error = std::string(name) + ": cannot be read";
        return false;
    }
    return true;
}

std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string CRLF(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Looks back in the input, not in the output, so line ends that are CRLF already are kept:
        // "a\\nb\\r\\n" becomes "a\\r\\nb\\r\\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace

// Fills a RecordedChange from the entry so that ChangeText can word it as it words a call of
// apply. The root comes as an argument because a PolicyChange does not hold one; the file it was
// read from decides it.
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
    // Names from a file may hold any character.
    std::string text = EscapeControls(ChangeText(WithUtf8Names(r)));
    // Added here because ChangeText says only "delete key", and the reader should see that the
    // subkeys go too.
    if (c.kind == PolicyKind::DeleteKey) text += " with everything below it";
    return text;
}

std::string ServiceSettingText(const ServiceSetting& s) {
    ql::RecordedChange r;
    r.kind = ql::ChangeKind::SetStartType;
    r.service = s.name;
    r.startType = s.startType;
    std::string text = EscapeControls(ChangeText(WithUtf8Names(r)));
    // An entry without permissions gets the start type's words alone.
    if (!s.acl.empty()) text += " and its permissions to " + EscapeControls(Utf8From1252(s.acl));
    return text;
}

// Each call belongs to an id by its tag, which is the position in ids and not the tweak's number:
// for ids {4, 13}, tag 1 means tweak 13. A call ends up in exactly one of nothing, leftOut and
// carried, apart from waits, which are skipped. Entries follow the order of ids, and within an id
// the order of the record.
GpoContent BuildGpo(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, bool desired,
                    const TweakTexts& texts) {
    GpoContent gpo;
    gpo.desired = desired;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        GpoIdSummary sum;
        sum.id = ids[i];
        const std::string skip = texts.Skip(ids[i]);
        if (!skip.empty()) sum.nothing.push_back(skip);
        // Notes tell what depends on the computer, which matters only for a GPO meant for any
        // computer. Without desired the record already shows this computer's case.
        if (desired && skip.empty()) sum.notes = texts.Notes(ids[i], record, static_cast<int>(i));
        for (const ql::RecordedChange& c : record.changes) {
            if (c.tag != static_cast<int>(i) || c.kind == ql::ChangeKind::Wait) continue;
            const std::string change = ChangeText(c);
            // A call that fails changes nothing here, and a GPO made from it
            // must not change more than apply does. For other computers the
            // call is the tweak's intent all the same.
            if (c.kind == ql::ChangeKind::OpenForChange || (c.result != 0 && !desired)) {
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
                (ql::PlainRoot(c.root) == ql::kLocalMachine ? gpo.machine : gpo.user).push_back(PolicyOf(c));
            }
        }
        gpo.ids.push_back(std::move(sum));
    }
    // Runs after the last id, so that an entry of a later id can imply a key that an earlier one
    // creates. Machine and user entries are handled apart because the same path in both names two
    // different keys.
    DropImpliedKeys(gpo.machine);
    DropImpliedKeys(gpo.user);
    return gpo;
}

// The counts come from the lists after DropImpliedKeys, the lines below them from what each id
// carried. So a CreateKey with a value set below it shows two "in the GPO" lines but "1 entry".
std::string GpoSummary(const GpoContent& gpo, const TweakTexts& texts) {
    std::string out;
    if (gpo.Empty()) {
        out += "This Group Policy object changes nothing: none of the ids has a change here that Group Policy can carry.\n";
    } else {
        out += "Machine\\Registry.pol: " + Count(gpo.machine.size(), "entry", "entries") + "; User\\Registry.pol: " +
               Count(gpo.user.size(), "entry", "entries") + "; GptTmpl.inf: " +
               Count(gpo.services.size(), "service", "services") + ".\n";
    }
    for (const GpoIdSummary& s : gpo.ids) {
        out += "\n" + TweakTitle(s.id, texts) + "\n";
        if (s.carried.empty()) out += "  nothing of this id is in the GPO\n";
        AddLines(out, "in the GPO: ", s.carried);
        AddLines(out, "left out: ", s.leftOut);
        AddLines(out, "no change here: ", s.nothing);
        AddLines(out, "depends on the computer: ", s.notes);
    }
    return out;
}

std::string GpoReadme(const GpoContent& gpo, const std::string& summary) {
    // Only this paragraph depends on the mode: with desired the GPO holds deletions and missing
    // keys for any computer, otherwise just the changes found on this one.
    const std::string made =
        gpo.desired
            ? "Made by quietlynx-cli export --gpo: the state that quietlynx-cli apply sets,\n"
              "for any computer. Every value the tweaks set and every value and key they\n"
              "delete is in it; a deletion does nothing where there is nothing to delete,\n"
              "and a key that is missing is created (apply itself writes only into keys\n"
              "that exist). Where what a tweak does depends on the computer, the summary\n"
              "below says so (\"depends on the computer\"). Group Policy applies the\n"
              "files at every start and logon and again every 90 minutes, so they stay.\n"
            : "Made by quietlynx-cli export --gpo --here from the changes that\n"
              "quietlynx-cli apply would make on the computer where it ran. Group Policy\n"
              "applies them at every start and logon and again every 90 minutes, so they\n"
              "stay.\n";
    // The text and the summary use plain line feeds, and the whole is converted once here.
    return CRLF("Quietlynx tweaks as a Group Policy object\n"
                "=========================================\n"
                "\n" +
                made +
                "\n"
                "  Machine\\Registry.pol   registry settings below HKEY_LOCAL_MACHINE\n"
                "  User\\Registry.pol      registry settings below HKEY_CURRENT_USER of every\n"
                "                         user the GPO applies to\n"
                "  Machine\\Microsoft\\Windows NT\\SecEdit\\GptTmpl.inf\n"
                "                         start types of services (security template)\n"
                "  gpt.ini                the GPO's version and the client-side extensions\n"
                "                         that have data in it\n"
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
                "-------------------------------\n" +
                summary);
}

// An extension is flagged only where its list has entries. ReadGpo derives its expected names by
// the same rule, so a change here must be made there too, or our own exports would show up as
// foreign.
GptExtensions ExtensionsOf(const GpoContent& gpo) {
    GptExtensions e;
    e.machineRegistry = !gpo.machine.empty();
    e.userRegistry = !gpo.user.empty();
    e.security = !gpo.services.empty();
    return e;
}

// Without an earlier gpt.ini, or with one that does not parse, counting starts at the first
// version. An earlier 0x00020003 gives 0x00030004: both halves go up, whichever part changed.
std::uint32_t GpoVersionOver(const std::string* earlierGptIni) {
    // A folder written before keeps counting, so that clients see the new
    // files as a new version.
    std::uint32_t previous = 0;
    std::string why;
    if (earlierGptIni && ReadGptIni(*earlierGptIni, &previous, &why)) return NextGpoVersion(previous);
    return kFirstVersion;
}

// All five files are in the list even where a part has no entries. The caller has to write them in
// this order for the rule below to hold.
std::vector<GpoFileBytes> GpoFilesOf(const GpoContent& gpo, const std::string& summary, std::uint32_t version) {
    // gpt.ini last: a folder whose writing broke off does not announce a
    // new version.
    return {
        {kMachinePolFile, WriteRegistryPol(gpo.machine)},
        {kUserPolFile, WriteRegistryPol(gpo.user)},
        {kTemplateFile, WriteSecurityTemplate(gpo.services)},
        {kReadmeFile, GpoReadme(gpo, summary)},
        {kGptIniFile, WriteGptIni(version, ExtensionsOf(gpo))},
    };
}

// Works on a local GpoRead and moves it to *out at the very end, so a failure leaves *out as it
// was and *error with one reason. A missing gpt.ini is a failure; a missing policy file or
// template is only noted.
bool ReadGpo(const GpoFolderBytes& folder, GpoRead* out, std::string* error) {
    GpoRead gpo;
    if (!PartReadable(folder.gptIni, kGptIniFile, error)) return false;
    // Asked after PartReadable, so that a gpt.ini that is there but cannot be read is not called
    // missing.
    if (folder.gptIni.state != GpoPartState::Present) {
        *error = std::string(kGptIniFile) + " is missing: not a Group Policy object's folder";
        return false;
    }
    std::string why;
    GptIni ini;
    if (!ReadGptIni(folder.gptIni.bytes, &ini, &why)) {
        *error = std::string(kGptIniFile) + ": " + why;
        return false;
    }
    gpo.version = ini.version;
    for (const std::string& line : ini.foreign) gpo.foreign.push_back(std::string(kGptIniFile) + " " + SystemText(line));
    // One table lets both policy files pass the same checks. Its pointers lead into the local gpo,
    // which therefore must not be moved before the loop is done.
    const struct {
        const char* name;
        const GpoPart* part;
        bool* present;
        std::vector<PolicyChange>* changes;
    } pols[] = {{kMachinePolFile, &folder.machinePol, &gpo.hasMachine, &gpo.machine},
                {kUserPolFile, &folder.userPol, &gpo.hasUser, &gpo.user}};
    for (const auto& p : pols) {
        if (!PartReadable(*p.part, p.name, error)) return false;
        *p.present = p.part->state == GpoPartState::Present;
        if (*p.present && !ReadRegistryPol(p.part->bytes, p.changes, &why)) {
            *error = std::string(p.name) + ": " + why;
            return false;
        }
    }
    if (!PartReadable(folder.securityTemplate, kTemplateFile, error)) return false;
    gpo.hasTemplate = folder.securityTemplate.state == GpoPartState::Present;
    if (gpo.hasTemplate && !ReadSecurityTemplate(folder.securityTemplate.bytes, &gpo.services, &why)) {
        *error = std::string(kTemplateFile) + ": " + why;
        return false;
    }

    // The engine calls the extensions gpt.ini names; names other than the
    // files' own make it call others, or skip ours.
    GptExtensions has;
    // Goes by the entries read, not by whether the file is there: a Registry.pol with no entries
    // calls for no extension.
    has.machineRegistry = !gpo.machine.empty();
    has.userRegistry = !gpo.user.empty();
    has.security = !gpo.services.empty();
    const struct {
        const char* key;
        bool present;
        const std::string* value;
        std::string want;
    } names[] = {{"gPCMachineExtensionNames", ini.hasMachineNames, &ini.machineNames, MachineExtensionNames(has)},
                 {"gPCUserExtensionNames", ini.hasUserNames, &ini.userNames, UserExtensionNames(has)}};
    for (const auto& n : names) {
        // A missing line counts as an empty one, so it is in order where nothing is wanted and is
        // reported where the files have data.
        const std::string value = n.present ? *n.value : std::string();
        if (!SameName(value, n.want)) {
            gpo.foreign.push_back(std::string(kGptIniFile) + " " + n.key + "=" + SystemText(value) +
                                  " names other client-side extensions than the files have data for (" +
                                  (n.want.empty() ? std::string("none") : n.want) + ")");
        }
    }

    // Everything else in the folder: the client carries out what it knows,
    // and a copied folder takes it along.
    if (!folder.listed) {
        *error = "the folder's contents cannot be listed";
        return false;
    }
    for (const GpoFolderEntry& e : folder.entries) {
        // What a link points to may change after the folder was shown, and a
        // copy takes what it points to then: whatever its name, it is not
        // ours.
        if (e.link) {
            const std::string name = e.path.empty() ? std::string("(the folder itself)") : EscapeControls(e.path);
            gpo.foreign.push_back("link " + name +
                                  " (a symbolic link, junction or other reparse point; what is below it is not listed)");
            continue;
        }
        // Folders are matched against the folder list and files against the file list, so a folder
        // named README.txt is foreign although a file of that name is ours.
        bool ours = false;
        if (e.folder) {
            for (const char* sub : kGpoSubfolders) ours = ours || SameName(e.path, sub);
        } else {
            for (const char* f : {kGptIniFile, kMachinePolFile, kUserPolFile, kTemplateFile, kReadmeFile}) {
                ours = ours || SameName(e.path, f);
            }
        }
        if (!ours) gpo.foreign.push_back((e.folder ? "folder " : "file ") + EscapeControls(e.path));
    }
    *out = std::move(gpo);
    return true;
}

std::string GpoShowText(const GpoRead& gpo) {
    // The halves are taken apart again: 196612 is 0x00030004 and prints as machine 4, user 3.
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
        // Keeps two cases apart: a file that is not there is "missing", while one that is there
        // without entries gets the line "nothing".
        out += std::string(p.name) + " (" + p.scope + "):" + (p.present ? "" : " missing") + "\n";
        if (p.present && p.changes->empty()) out += "  nothing\n";
        for (const PolicyChange& c : *p.changes) out += "  " + PolicyChangeText(p.root, c) + "\n";
    }
    out += std::string(kTemplateFile) + ":" + (gpo.hasTemplate ? "" : " missing") + "\n";
    if (gpo.hasTemplate && gpo.services.empty()) out += "  nothing\n";
    for (const ServiceSetting& s : gpo.services) out += "  " + ServiceSettingText(s) + "\n";
    if (!gpo.foreign.empty()) {
        out += "Not written by quietlynx (the Group Policy client may carry it out too):\n";
        for (const std::string& f : gpo.foreign) out += "  " + f + "\n";
    }
    return out;
}

// Counts the halves separately so that a full machine half does not carry into the user half. Each
// goes from 0xFFFF to 1 and skips 0: 0xFFFF0005 becomes 0x00010006.
std::uint32_t NextGpoVersion(std::uint32_t previous) {
    auto next = [](std::uint32_t half) {
        const std::uint32_t n = (half + 1) & 0xFFFF;
        return n == 0 ? 1u : n;
    };
    return (next(previous >> 16) << 16) | next(previous & 0xFFFF);
}

}  // namespace qlcli
