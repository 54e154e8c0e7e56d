#include "cli/arguments.h"

#include "cli/selection.h"
#include "engine/catalog.h"
#include "base/names.h"

namespace qlcli {

namespace {

enum Option : unsigned {
    kJson = 1,
    kQuiet = 2,
    kBackup = 4,
    kForce = 8,
    kGpo = 16,
    kHere = 32,
    kLog = 64,
    kNoRestorePoint = 128,
};

struct CommandRow {
    Command command;
    const char* name;
    unsigned options;
    const char* synopsis;
    const char* summary;
    const char* details;
};

const CommandRow kCommands[] = {
    {Command::Status, "status", kJson, "status [--json] [ID...]", "whether each tweak is in effect, with what was read",
     "Every tweak of the catalog, or the ids given: whether it is in effect, its\n"
     "category and label, and each value, service, account or edition the answer\n"
     "rests on. Changes nothing; needs no administrator rights.\n"
     "  --json   one JSON document in UTF-8\n"},
    {Command::Check, "check", kJson, "check [--json] ID...", "exit 0 when nothing is left to do, 3 when something is",
     "Whether each id is in effect, one line per id; changes nothing. Exit code 0\n"
     "when nothing is left to do (every id in effect with no change pending, or\n"
     "not applying to this system), 3 when something is, exactly as plan decides,\n"
     "so that a script can test before it applies.\n"
     "  --json   one JSON document in UTF-8\n"},
    {Command::Plan, "plan", kJson | kForce, "plan [--json] [restore] ID... | plan [--json] undo [--force] FILE|last|RUN",
     "every change a command would make; changes nothing",
     "Every change that applying the ids would make, in order, with what is there\n"
     "now, and each call that is already so; changes nothing and records nothing.\n"
     "Exit code 3 exactly when check gives 3. plan undo FILE|last|RUN and plan\n"
     "restore ID... show the same for undo and restore: the same checks as the\n"
     "command (undo's of the backup file, which need the rights to read this\n"
     "computer's backup key), and exit code 3 when it would change something.\n"
     "  --force  with undo: as undo --force would put the places back\n"
     "  --json   one JSON document in UTF-8\n"},
    {Command::Apply, "apply", kQuiet | kBackup | kJson | kLog | kNoRestorePoint, "apply [--quiet] [--json] [--log FILE] [--no-restore-point] [--backup FILE] ID...",
     "apply as quietlynx.exe does, reporting each change",
     "Applies the ids as quietlynx.exe does, leaving out every call whose place is\n"
     "already so and every id that does not apply here, reports each call with its\n"
     "result, and ends with the recap: changed, already, not reached, n/a. Needs\n"
     "administrator rights. A run that changes anything is recorded in the records\n"
     "folder (Quietlynx in the common application data folder): before its first\n"
     "change a signed backup named by the run (backup-YYYYMMDD-HHMMSS-N.txt), and\n"
     "one line per changing call in its log; the newest 100 runs keep their\n"
     "backups, older ones are removed.\n"
     "  --backup FILE   also record the state of everything the ids touch in FILE\n"
     "                  (a new file), for undo\n"
     "  --log FILE      append one JSON line per changing call to FILE\n"
     "  --no-restore-point\n"
     "                  set no System Restore point before the first change\n"
     "  --json          one JSON document in UTF-8 instead of the report\n"
     "  --quiet         print the summary only\n"},
    {Command::Undo, "undo", kQuiet | kForce | kJson | kLog | kNoRestorePoint, "undo [--quiet] [--json] [--log FILE] [--no-restore-point] [--force] FILE|last|RUN", "put back the state a backup recorded",
     "Puts back exactly the state a backup file of apply --backup recorded; last\n"
     "is the newest run's backup in the records folder, RUN the backup of that run\n"
     "(YYYYMMDD-HHMMSS-N, as history lists it). The whole file is checked before\n"
     "anything changes; a place as recorded already\n"
     "is not written; afterwards every place is read again and each id said back\n"
     "or not, with the recap. Needs administrator rights.\n"
     "  --force       also where a place changed since, and for a backup this\n"
     "                computer made for another user (one from another computer\n"
     "                is refused all the same: its key signed it)\n"
     "  --log FILE    append one JSON line per changing call to FILE\n"
     "  --no-restore-point\n"
     "                set no System Restore point before the first change\n"
     "  --json        one JSON document in UTF-8 instead of the report\n"
     "  --quiet       print the summary only\n"},
    {Command::Restore, "restore", kQuiet | kJson | kLog | kNoRestorePoint, "restore [--quiet] [--json] [--log FILE] [--no-restore-point] ID...", "put the Windows defaults back",
     "Puts the Windows defaults back for the ids, leaving out what is already so,\n"
     "reports every changing call with its result and ends with the recap; what\n"
     "cannot be undone or does not apply here is passed by. Needs administrator\n"
     "rights. Recorded in the records folder as apply is (the newest 100 runs keep\n"
     "their backups).\n"
     "  --log FILE    append one JSON line per changing call to FILE\n"
     "  --no-restore-point\n"
     "                set no System Restore point before the first change\n"
     "  --json        one JSON document in UTF-8 instead of the report\n"
     "  --quiet       print the summary only\n"},
    {Command::Export, "export", kGpo | kForce | kHere, "export [--here] [--gpo DIR [--force]] ID...",
     "the ids' registry state as a REGEDIT4 file, or as a Group Policy object",
     "The state the ids set, for any computer, as a REGEDIT4 file (ANSI, CRLF) on\n"
     "standard output: every value they set, every value and key they delete\n"
     "(harmless where it is not there); start types, service and program steps\n"
     "stand as comments. Changes nothing.\n"
     "  --gpo DIR   as a Group Policy object in the folder DIR, start types included\n"
     "  --force     with --gpo: also into a folder that holds files already\n"
     "  --here      only what applying the ids would change on this computer\n"},
    {Command::ShowGpo, "show-gpo", 0, "show-gpo DIR", "what the Group Policy object in DIR does",
     "What the Group Policy object in the folder DIR does, read from its files.\n"
     "A file that is damaged or not of the shapes quietlynx writes is refused\n"
     "(exit 2); whatever else the folder holds (files, folders, gpt.ini keys) is\n"
     "listed, and the exit code is 1. Changes nothing.\n"},
    {Command::History, "history", 0, "history", "one line per run the records folder holds",
     "One line per changing run the records folder holds, oldest first: its id\n"
     "(YYYYMMDD-HHMMSS-N, as undo takes it), its time (UTC), the command, the ids,\n"
     "what it came to, and its backup (\"-\" once pruned: the newest 100 runs keep\n"
     "theirs). Changes nothing.\n"},
    {Command::Help, "help", 0, "help [COMMAND]", "this text, or the help of one command",
     "The overview, or the help of one command (also: COMMAND --help, COMMAND /?).\n"},
};

const char kExitCodes[] =
    "Exit codes:\n"
    "  0  done: everything asked for is done or already so\n"
    "  1  refused or not reached: the system refused a change, a tweak is not in\n"
    "     effect afterwards, or the output could not be written\n"
    "  2  usage error or bad file\n"
    "  3  changes pending (check, plan)\n"
    "  4  administrator rights needed; nothing was changed\n"
    "  5  out of memory\n";

// The exit codes one command gives, as its help lists them.
std::string ExitCodesOf(Command command) {
    const bool changing = command == Command::Apply || command == Command::Undo || command == Command::Restore;
    const bool pending = command == Command::Check || command == Command::Plan;
    std::string out = "Exit codes:\n"
                      "  0  done: everything asked for is done or already so\n";
    if (changing) {
        out += "  1  refused or not reached: the system refused a change, a tweak is not in\n"
               "     effect afterwards, or the output could not be written\n";
    } else if (command == Command::ShowGpo) {
        out += "  1  the folder holds more than the Group Policy object quietlynx writes, or\n"
               "     the output could not be written\n";
    } else {
        out += "  1  the output could not be written\n";
    }
    out += "  2  usage error or bad file\n";
    if (pending) out += "  3  changes pending\n";
    if (changing) out += "  4  administrator rights needed; nothing was changed\n";
    return out + "  5  out of memory\n";
}

// "0 to 42": the catalog's numbers.
std::string IdRange() { return "0 to " + std::to_string(ql::kLastTweak); }

const CommandRow* FindCommand(const std::string& word) {
    for (const CommandRow& c : kCommands) {
        if (ql::SameName(word, c.name)) return &c;
    }
    return nullptr;
}

const CommandRow& RowOf(Command command) {
    for (const CommandRow& c : kCommands) {
        if (c.command == command) return c;
    }
    return kCommands[0];
}

bool IsHelpOption(const std::string& w) {
    return ql::SameName(w, "--help") || ql::SameName(w, "-h") || w == "/?" || w == "-?";
}

// "-x", "--name", and the Windows tools' "/name": a slash and letters
// only, which no id and no path a command takes is ("/json" is a mistyped
// option, never a file).
bool LooksLikeOption(const std::string& w) {
    if (w.size() < 2) return false;
    if (w[0] == '-') return w[1] < '0' || w[1] > '9';
    if (w[0] != '/') return false;
    if (w == "/?") return true;
    for (std::size_t i = 1; i < w.size(); ++i) {
        const char c = w[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 1 && c == '-')) return false;
    }
    return true;
}

}  // namespace

bool IsChanging(Command command) {
    return command == Command::Apply || command == Command::Undo || command == Command::Restore;
}

const char* CommandName(Command command) {
    return command == Command::Version ? "--version" : RowOf(command).name;
}

std::string HelpText(Command topic) {
    std::string out;
    if (topic == Command::Help || topic == Command::Version) {
        out = "usage: quietlynx-cli COMMAND [OPTIONS] [ID...]\n";
        for (const CommandRow& c : kCommands) {
            std::string line = "  " + std::string(c.synopsis);
            if (line.size() < 42) line.resize(42, ' ');
            else line += "\n" + std::string(42, ' ');
            out += line + c.summary + "\n";
        }
        out += "  --version                               the program's version\n"
               "IDs are the tweak numbers " + IdRange() + ", \"all\" (every tweak), \"recommended\"\n"
               "(what the main dialog ticks when it opens) or @FILE (one id per line, #\n"
               "comments). Commands and options may be written in any case; -- ends the\n"
               "options. quietlynx-cli help COMMAND tells more.\n";
    } else {
        const CommandRow& c = RowOf(topic);
        // Only the codes this command gives.
        return "usage: quietlynx-cli " + std::string(c.synopsis) + "\n" + c.details + ExitCodesOf(topic);
    }
    return out + kExitCodes;
}

namespace {

// The value after an option that takes one (at *i): once only, not empty,
// and not starting with '-'. *i moves on to the value.
bool TakeValue(const std::vector<std::string>& args, std::size_t* i, const char* option, const char* what, bool* has,
               std::string* value, std::string* error) {
    if (*has) {
        *error = std::string(option) + " given twice";
        return false;
    }
    if (*i + 1 >= args.size() || args[*i + 1].empty()) {
        *error = std::string(option) + " needs " + what;
        return false;
    }
    // "--backup --quiet 1" is a forgotten name, not a file called "--quiet";
    // a name that does start with '-' is written ".\-name".
    const std::string& next = args[*i + 1];
    if (next[0] == '-') {
        *error = std::string(option) + " needs " + what + ", not \"" + next + "\" (write .\\" + next +
                 " for a name that starts with -)";
        return false;
    }
    *has = true;
    *value = args[++*i];
    return true;
}

// The ids, selections and @FILE lists of the words; at least one but for
// status.
bool ReadIds(const std::vector<std::string>& words, const std::string& name, Arguments* a, std::string* error) {
    for (const std::string& w : words) {
        if (SelectionWord(w, &a->ids)) continue;
        if (w.size() > 1 && w[0] == '@') {
            a->idFiles.push_back({a->ids.size(), w.substr(1)});
            continue;
        }
        TweakId id = 0;
        if (!ParseCatalogId(w, &id, error)) return false;
        a->ids.push_back(id);
    }
    if (a->ids.empty() && a->idFiles.empty() && a->command != Command::Status) {
        *error = (a->command == Command::Plan && a->planOf == Command::Restore ? std::string("plan restore") : name) +
                 " needs at least one id";
        return false;
    }
    return true;
}

}  // namespace

bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error) {
    Arguments a;
    if (args.empty()) {
        *error = "no command given";
        return false;
    }
    const std::string& first = args[0];
    if (IsHelpOption(first) && args.size() == 1) {
        *out = a;
        return true;
    }
    if (ql::SameName(first, "--version") && args.size() == 1) {
        a.command = Command::Version;
        *out = a;
        return true;
    }
    const CommandRow* row = FindCommand(first);
    if (!row) {
        *error = "unknown command \"" + first + "\"";
        return false;
    }
    a.command = row->command;
    const std::string name = row->name;

    // A request for help wins over everything else on the line.
    bool options = true;
    for (std::size_t i = 1; i < args.size() && options; ++i) {
        if (args[i] == "--") options = false;
        else if (IsHelpOption(args[i])) {
            a.helpTopic = a.command;
            a.command = Command::Help;
            *out = a;
            return true;
        }
    }

    std::vector<std::string> words;
    options = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (options && w == "--") {
            options = false;
        } else if (options && ql::SameName(w, "--json") && (row->options & kJson)) {
            a.json = true;
        } else if (options && (ql::SameName(w, "--quiet") || ql::SameName(w, "-q")) && (row->options & kQuiet)) {
            a.quiet = true;
        } else if (options && ql::SameName(w, "--force") && (row->options & kForce)) {
            a.force = true;
        } else if (options && ql::SameName(w, "--no-restore-point") && (row->options & kNoRestorePoint)) {
            a.noRestorePoint = true;
        } else if (options && ql::SameName(w, "--here") && (row->options & kHere)) {
            a.here = true;
        } else if (options && ql::SameName(w, "--gpo") && (row->options & kGpo)) {
            if (!TakeValue(args, &i, "--gpo", "a folder", &a.hasGpo, &a.gpoDir, error)) return false;
        } else if (options && ql::SameName(w, "--log") && (row->options & kLog)) {
            if (!TakeValue(args, &i, "--log", "a file name", &a.hasLog, &a.logFile, error)) return false;
        } else if (options && ql::SameName(w, "--backup") && (row->options & kBackup)) {
            if (!TakeValue(args, &i, "--backup", "a file name", &a.hasBackup, &a.backupFile, error)) return false;
        } else if (options && LooksLikeOption(w)) {
            *error = "unknown option \"" + w + "\" for " + name;
            return false;
        } else {
            words.push_back(w);
        }
    }
    switch (a.command) {
        case Command::Help:
            if (words.size() > 1) {
                *error = "help takes at most one command";
                return false;
            }
            if (words.size() == 1) {
                const CommandRow* topic = FindCommand(words[0]);
                if (!topic) {
                    *error = "no help for \"" + words[0] + "\": not a command";
                    return false;
                }
                a.helpTopic = topic->command;
            }
            break;
        case Command::Undo:
            if (words.size() != 1 || words[0].empty()) {
                *error = "undo needs exactly one backup file";
                return false;
            }
            a.file = words[0];
            break;
        case Command::Plan:
            if (!words.empty() && (ql::SameName(words[0], "undo") || ql::SameName(words[0], "restore"))) {
                a.planOf = ql::SameName(words[0], "undo") ? Command::Undo : Command::Restore;
                words.erase(words.begin());
            }
            if (a.force && a.planOf != Command::Undo) {
                *error = "--force goes with plan undo";
                return false;
            }
            if (a.planOf == Command::Undo) {
                if (words.size() != 1 || words[0].empty()) {
                    *error = "plan undo needs exactly one backup file";
                    return false;
                }
                a.file = words[0];
                break;
            }
            if (!ReadIds(words, name, &a, error)) return false;
            break;
        case Command::History:
            if (!words.empty()) {
                *error = "history takes no ids";
                return false;
            }
            break;
        case Command::ShowGpo:
            if (words.size() != 1 || words[0].empty()) {
                *error = "show-gpo needs exactly one folder";
                return false;
            }
            a.file = words[0];
            break;
        default:
            if (a.force && !a.hasGpo) {
                *error = "--force goes with --gpo";
                return false;
            }
            if (!ReadIds(words, name, &a, error)) return false;
            break;
    }
    *out = std::move(a);
    return true;
}

}  // namespace qlcli
