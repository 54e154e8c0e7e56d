#include "cli/arguments.h"

#include "engine/catalog.h"

namespace qlcli {

namespace {

bool ParseId(const std::string& text, TweakId* id) {
    if (text.empty() || text.size() > 3) return false;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > ql::kLastTweak) return false;
    *id = v;
    return true;
}

struct Verb {
    const char* name;
    Command command;
};

const Verb kVerbs[] = {
    {"status", Command::Status}, {"plan", Command::Plan},       {"apply", Command::Apply},
    {"undo", Command::Undo},     {"restore", Command::Restore}, {"export", Command::Export},
    {"help", Command::Help},     {"--help", Command::Help},     {"-h", Command::Help},
    {"/?", Command::Help},       {"show-gpo", Command::ShowGpo},
};

// "0 to 27": the catalog's numbers.
std::string IdRange() { return "0 to " + std::to_string(ql::kLastTweak); }

}  // namespace

const char* UsageText() {
    static const std::string text =
           "usage: quietlynx-cli COMMAND [OPTIONS] [ID...]\n"
           "  status [--json] [ID...]     whether each tweak is in effect, with what was read\n"
           "  plan ID...                  every change applying the ids would make; changes nothing\n"
           "  apply [--backup FILE] ID... apply as quietlynx.exe does, reporting each change\n"
           "  undo [--force] FILE         put back the state a backup recorded; --force also\n"
           "                              where it changed since, or on another computer or user\n"
           "  restore ID...               put the Windows defaults back\n"
           "  export ID...                the ids' registry changes as a REGEDIT4 file on standard output\n"
           "  export --gpo DIR [--force] ID...\n"
           "                              the ids' changes as a Group Policy object in the folder DIR\n"
           "  show-gpo DIR                what the Group Policy object in DIR does\n"
           "  help                        this text\n"
           "IDs are the tweak numbers " + IdRange() + ".\n"
           "Exit codes: 0 done, 1 the system refused a change (or undo left changed places),\n"
           "2 usage error or a refused file, 4 out of memory.\n";
    return text.c_str();
}

bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error) {
    Arguments a;
    if (args.empty()) {
        *error = "no command given";
        return false;
    }
    bool known = false;
    for (const Verb& v : kVerbs) {
        if (args[0] == v.name) {
            a.command = v.command;
            known = true;
        }
    }
    if (!known) {
        *error = "unknown command \"" + args[0] + "\"";
        return false;
    }
    std::vector<std::string> words;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& w = args[i];
        if (w == "--json" && a.command == Command::Status) {
            a.json = true;
        } else if (w == "--force" && a.command == Command::Undo) {
            a.force = true;
        } else if (w == "--backup" && a.command == Command::Apply) {
            if (a.hasBackup) {
                *error = "--backup given twice";
                return false;
            }
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "--backup needs a file name";
                return false;
            }
            a.hasBackup = true;
            a.backupFile = args[++i];
        } else if (w == "--gpo" && a.command == Command::Export) {
            if (a.hasGpo) {
                *error = "--gpo given twice";
                return false;
            }
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                *error = "--gpo needs a folder";
                return false;
            }
            a.hasGpo = true;
            a.gpoDir = args[++i];
        } else if (w == "--force" && a.command == Command::Export) {
            a.force = true;
        } else if (w.size() > 1 && w[0] == '-' && (w[1] < '0' || w[1] > '9')) {
            *error = "unknown option \"" + w + "\" for " + args[0];
            return false;
        } else {
            words.push_back(w);
        }
    }
    switch (a.command) {
        case Command::Help:
            if (!words.empty()) {
                *error = "help takes no arguments";
                return false;
            }
            break;
        case Command::Undo:
            if (words.size() != 1 || words[0].empty()) {
                *error = "undo needs exactly one backup file";
                return false;
            }
            a.file = words[0];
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
            for (const std::string& w : words) {
                TweakId id = 0;
                if (!ParseId(w, &id)) {
                    *error = "bad id \"" + w + "\" (ids are the numbers " + IdRange() + ")";
                    return false;
                }
                a.ids.push_back(id);
            }
            if (a.ids.empty() && a.command != Command::Status) {
                *error = std::string(args[0]) + " needs at least one id";
                return false;
            }
            break;
    }
    *out = std::move(a);
    return true;
}

}  // namespace qlcli
