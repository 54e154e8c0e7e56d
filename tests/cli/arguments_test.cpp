// The companion's command line: commands, options, ids, and the one-line
// reasons for everything it refuses.
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "engine/catalog.h"
#include "tests/support/catalog_runs.h"

namespace {

using qlcli::Arguments;
using qlcli::Command;

TEST(Arguments, AcceptedLines) {
    struct Case {
        std::vector<std::string> args;
        Command command;
        std::vector<TweakId> ids;
        bool json;
        std::string backup;
        std::string file;
        bool quiet = false;
        Command topic = Command::Help;
    };
    const Case cases[] = {
        {{"status"}, Command::Status, {}, false, "", ""},
        {{"status", "--json"}, Command::Status, {}, true, "", ""},
        {{"status", "3", "--json", "0"}, Command::Status, {3, 0}, true, "", ""},
        {{"plan", "27", "0", "27"}, Command::Plan, {27, 0, 27}, false, "", ""},
        {{"apply", "07"}, Command::Apply, {7}, false, "", ""},
        {{"apply", "--backup", "b.txt", "1", "2"}, Command::Apply, {1, 2}, false, "b.txt", ""},
        {{"apply", "1", "--backup", "C:\\x y.txt"}, Command::Apply, {1}, false, "C:\\x y.txt", ""},
        {{"apply", "--backup", ".\\-old.txt", "1"}, Command::Apply, {1}, false, ".\\-old.txt", ""},
        {{"undo", "b.txt"}, Command::Undo, {}, false, "", "b.txt"},
        {{"restore", "13", "25"}, Command::Restore, {13, 25}, false, "", ""},
        {{"export", "16"}, Command::Export, {16}, false, "", ""},
        {{"help"}, Command::Help, {}, false, "", ""},
        {{"--help"}, Command::Help, {}, false, "", ""},
        {{"/?"}, Command::Help, {}, false, "", ""},
        {{"--VERSION"}, Command::Version, {}, false, "", ""},
        // Case does not matter, for commands and options alike.
        {{"STATUS", "--Json", "1"}, Command::Status, {1}, true, "", ""},
        {{"Apply", "--BACKUP", "B.TXT", "-Q", "4"}, Command::Apply, {4}, false, "B.TXT", "", true},
        {{"plan", "--json", "6"}, Command::Plan, {6}, true, "", ""},
        {{"check", "21", "9"}, Command::Check, {21, 9}, false, "", ""},
        {{"restore", "--quiet", "10"}, Command::Restore, {10}, false, "", "", true},
        {{"undo", "--quiet", "b.txt"}, Command::Undo, {}, false, "", "b.txt", true},
        // "--" ends the options: what follows is a file or an id, whatever it looks like.
        {{"undo", "--", "--quiet"}, Command::Undo, {}, false, "", "--quiet"},
        {{"undo", "--", "/?"}, Command::Undo, {}, false, "", "/?"},
        // Help per command, in each of the usual spellings, and before any other check.
        {{"help", "APPLY"}, Command::Help, {}, false, "", "", false, Command::Apply},
        {{"check", "--help"}, Command::Help, {}, false, "", "", false, Command::Check},
        {{"undo", "/?"}, Command::Help, {}, false, "", "", false, Command::Undo},
        {{"apply", "99", "-h"}, Command::Help, {}, false, "", "", false, Command::Apply},
    };
    for (const Case& c : cases) {
        Arguments a;
        std::string error;
        ASSERT_TRUE(qlcli::ParseArguments(c.args, &a, &error)) << c.args[0] << ": " << error;
        EXPECT_EQ(c.command, a.command) << c.args[0];
        EXPECT_EQ(c.ids, a.ids) << c.args[0];
        EXPECT_EQ(c.json, a.json) << c.args[0];
        EXPECT_EQ(!c.backup.empty(), a.hasBackup) << c.args[0];
        EXPECT_EQ(c.backup, a.backupFile) << c.args[0];
        EXPECT_EQ(c.file, a.file) << c.args[0];
        EXPECT_EQ(c.quiet, a.quiet) << c.args[0];
        EXPECT_EQ(c.topic, a.helpTopic) << c.args[0];
    }
}

TEST(Arguments, RefusedLinesSayWhyInOneLine) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::string kIdRange = qltest::IdRange();
    const std::string kPastTheLast = std::to_string(ql::kLastTweak + 1);
    const std::string kHolds = qltest::CatalogHolds();
    const Case cases[] = {
        {{}, "no command given"},
        {{"stat"}, "unknown command \"stat\""},
        {{"--version", "1"}, "unknown command \"--version\""},
        {{"status", kPastTheLast}, "bad id \"" + kPastTheLast + "\" " + kIdRange},
        {{"status", "-1"}, "bad id \"-1\" " + kIdRange},
        {{"apply", "+3"}, "bad id \"+3\" " + kIdRange},
        {{"apply", "3,4"}, "bad id \"3,4\" " + kIdRange},
        {{"apply", "1", "x"}, "bad id \"x\" " + kIdRange},
        {{"apply", "4294967296"}, "bad id \"4294967296\" " + kIdRange},
        {{"apply", ""}, "bad id \"\" " + kIdRange},
        // Numbers the catalog has no tweak for do nothing anywhere: asking for one is a slip.
        {{"check", "17"}, "bad id \"17\": no tweak has that number " + kHolds},
        {{"apply", "1", "18"}, "bad id \"18\": no tweak has that number " + kHolds},
        {{"status", "20"}, "bad id \"20\": no tweak has that number " + kHolds},
        {{"export", "--gpo", "d", "17"}, "bad id \"17\": no tweak has that number " + kHolds},
        {{"plan"}, "plan needs at least one id"},
        {{"plan", "undo"}, "plan undo needs exactly one backup file"},
        {{"plan", "undo", "a.txt", "b.txt"}, "plan undo needs exactly one backup file"},
        {{"plan", "restore"}, "plan restore needs at least one id"},
        {{"plan", "--force", "1"}, "--force goes with plan undo"},
        {{"plan", "restore", "--force", "1"}, "--force goes with plan undo"},
        {{"plan", "restore", "17"}, "bad id \"17\": no tweak has that number " + kHolds},
        {{"apply"}, "apply needs at least one id"},
        {{"apply", "--backup", "f"}, "apply needs at least one id"},
        {{"apply", "1", "--backup"}, "--backup needs a file name"},
        {{"apply", "--backup", "a", "--backup", "b", "1"}, "--backup given twice"},
        {{"export", "--json", "1"}, "unknown option \"--json\" for export"},
        // An option where the value should be is a forgotten value, not a name.
        {{"apply", "--backup", "--quiet", "1"},
         "--backup needs a file name, not \"--quiet\" (write .\\--quiet for a name that starts with -)"},
        {{"apply", "--backup", "-old.txt", "1"},
         "--backup needs a file name, not \"-old.txt\" (write .\\-old.txt for a name that starts with -)"},
        {{"export", "--gpo", "--force", "4"},
         "--gpo needs a folder, not \"--force\" (write .\\--force for a name that starts with -)"},
        {{"export", "--gpo", "-", "4"}, "--gpo needs a folder, not \"-\" (write .\\- for a name that starts with -)"},
        {{"status", "--quiet"}, "unknown option \"--quiet\" for status"},
        {{"export", "--quiet", "1"}, "unknown option \"--quiet\" for export"},
        {{"apply", "--", "--backup", "f", "1"}, "bad id \"--backup\" " + kIdRange},
        {{"check"}, "check needs at least one id"},
        {{"status", "--backup", "f"}, "unknown option \"--backup\" for status"},
        {{"export", "-x", "1"}, "unknown option \"-x\" for export"},
        // The Windows tools' own form of an option is an option too, not a bad id.
        {{"status", "/json", "1"}, "unknown option \"/json\" for status"},
        {{"apply", "/no-restore-point", "1"}, "unknown option \"/no-restore-point\" for apply"},
        {{"export", "--no-restore-point", "1"}, "unknown option \"--no-restore-point\" for export"},
        {{"status", "/1"}, "bad id \"/1\" " + kIdRange},
        {{"undo"}, "undo needs exactly one backup file"},
        {{"undo", "a", "b"}, "undo needs exactly one backup file"},
        {{"help", "me"}, "no help for \"me\": not a command"},
        {{"help", "apply", "undo"}, "help takes at most one command"},
    };
    for (const Case& c : cases) {
        Arguments a;
        std::string error;
        EXPECT_FALSE(qlcli::ParseArguments(c.args, &a, &error)) << (c.args.empty() ? "" : c.args[0]);
        EXPECT_EQ(c.reason, error);
        EXPECT_EQ(std::string::npos, error.find('\n'));
    }
}

// plan previews apply, undo or restore: the word after plan says which, and
// what follows is that command's.
TEST(Arguments, PlanOfEachChangingCommand) {
    struct Case {
        std::vector<std::string> args;
        Command planOf;
        std::vector<TweakId> ids;
        std::string file;
        bool force;
    };
    const Case cases[] = {
        {{"plan", "1", "4"}, Command::Apply, {1, 4}, "", false},
        {{"plan", "undo", "last"}, Command::Undo, {}, "last", false},
        {{"plan", "--json", "UNDO", "--force", "20270103-100000-1"}, Command::Undo, {}, "20270103-100000-1", true},
        {{"plan", "undo", "--", "-b.txt"}, Command::Undo, {}, "-b.txt", false},
        {{"plan", "Restore", "4", "10"}, Command::Restore, {4, 10}, "", false},
    };
    for (const Case& c : cases) {
        Arguments a;
        std::string error;
        ASSERT_TRUE(qlcli::ParseArguments(c.args, &a, &error)) << c.args[1] << ": " << error;
        EXPECT_EQ(Command::Plan, a.command) << c.args[1];
        EXPECT_EQ(c.planOf, a.planOf) << c.args[1];
        EXPECT_EQ(c.ids, a.ids) << c.args[1];
        EXPECT_EQ(c.file, a.file) << c.args[1];
        EXPECT_EQ(c.force, a.force) << c.args[1];
    }
}

}  // namespace
