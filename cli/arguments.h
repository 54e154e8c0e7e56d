// The companion's command line: a command, its options and tweak ids.
#pragma once
#include <string>
#include <vector>

#include "engine/tweak_engine.h"

namespace qlcli {

enum class Command { Help, Status, Plan, Apply, Undo, Restore, Export, ShowGpo };

struct Arguments {
    Command command = Command::Help;
    bool json = false;          // status --json
    bool hasBackup = false;     // apply --backup FILE
    std::string backupFile;
    std::string file;           // undo FILE, show-gpo DIR
    bool force = false;         // undo --force, export --gpo DIR --force
    bool hasGpo = false;        // export --gpo DIR
    std::string gpoDir;
    std::vector<TweakId> ids;   // in the order given; repeats stay
};

// False with a one-line reason in *error for an unknown command, an unknown
// or misplaced option, a missing or extra argument, or a bad id (an id is
// written in decimal digits and lies in 0..27).
bool ParseArguments(const std::vector<std::string>& args, Arguments* out, std::string* error);

const char* UsageText();

}  // namespace qlcli
