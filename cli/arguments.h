// The companion's command line: a command, its options and tweak ids.
// Commands and options are matched without regard to case, as Windows
// console tools match them; "--" ends the options.
#pragma once
#include <string>
#include <vector>

#include "engine/tweak_engine.h"

namespace qlcli {

enum class Command { Help, Version, Status, Check, Plan, Apply, Undo, Restore, Export, ShowGpo, History };

struct Arguments {
    Command command = Command::Help;
    // help COMMAND, COMMAND --help: the command whose help is asked for;
    // Command::Help for the overview.
    Command helpTopic = Command::Help;
    // plan: the command it previews (Apply, Undo or Restore).
    Command planOf = Command::Apply;
    bool json = false;          // status, check, plan, apply, undo, restore --json
    bool hasLog = false;        // apply, undo, restore --log FILE
    std::string logFile;
    bool quiet = false;         // apply, undo, restore: the summary only
    bool noRestorePoint = false;  // apply, undo, restore --no-restore-point
    bool hasBackup = false;     // apply --backup FILE
    std::string backupFile;
    std::string file;           // undo FILE, plan undo FILE, show-gpo DIR
    bool force = false;         // undo --force, plan undo --force, export --gpo DIR --force
    bool here = false;          // export --here: this computer's difference
    bool hasGpo = false;        // export --gpo DIR
    std::string gpoDir;
    std::vector<TweakId> ids;   // in the order given; repeats stay
    // @FILE: the file's ids go in before ids[at], read by ResolveIdFiles.
    struct IdFile {
        std::size_t at = 0;
        std::string name;
    };
    std::vector<IdFile> idFiles;
};

// False with a one-line reason in *error for an unknown command, an unknown
// or misplaced option, a missing or extra argument, or a bad id (an id is
// written in decimal digits and lies in 0..27).
bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error);

// Whether the command changes the system (and so needs administrator rights).
bool IsChanging(Command command);

// The command's name as typed: "apply".
const char* CommandName(Command command);

// The overview (Command::Help) or one command's help, each with the exit codes.
std::string HelpText(Command topic);

}  // namespace qlcli
