// The records every changing run keeps in the records folder: a run id of
// its second, a signed backup of what it is about to change, one log line
// per changing call with the place as fields; nothing for a run that changes
// nothing; the newest runs' backups kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/run_records.h"
#include "tests/cli/cli_fixture.h"
#include "tests/cli/json_reader.h"

namespace {

using qltest::CliFixture;
using qltest::Result;

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

std::string ReadAll(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> LogLines(const std::string& folder) {
    std::vector<std::string> lines;
    std::stringstream in(ReadAll(folder + "/" + qlcli::kRecordsLog));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct RecordsFixture : CliFixture {
    RecordsFixture() {
        qltest::PrepareXp(mem);
        who.time = "2027-01-03T10:00:00Z";
    }
    std::string In(const std::string& name) const { return records.path + "/" + name; }
};

TEST(Records, AChangingRunKeepsItsBackupAndOneLogLinePerCall) {
    RecordsFixture f;
    const std::string before = f.State();
    const Result r = f.Run({"apply", "--no-restore-point", "1", "4"});
    ASSERT_EQ(0, r.code) << r.out << r.err;
    const std::string backup = "backup-20270103-100000-1.txt";
    EXPECT_EQ((std::set<std::string>{backup, qlcli::kRecordsLog}), Names(f.records.path));
    EXPECT_EQ(0u, ReadAll(f.In(backup)).find("quietlynx-backup ")) << ReadAll(f.In(backup));
    std::vector<std::string> lines = LogLines(f.records.path);
    // 1 writes one value, 4 the one that is not so already; the run's last
    // line is what it came to.
    ASSERT_EQ(3u, lines.size()) << r.out;
    EXPECT_NE(std::string::npos, lines.back().find("\"call\":\"recap: changed 2 (1 4), already 0, not reached 0, n/a 0\""))
        << lines.back();
    EXPECT_NE(std::string::npos, lines.back().find("\"run\":\"20270103-100000-1\"")) << lines.back();
    lines.pop_back();
    std::set<std::string> values;
    for (const std::string& line : lines) {
        qltest::Json j;
        std::string error;
        ASSERT_TRUE(qltest::ParseJson(line.substr(0, line.size() - 1), &j, &error)) << error << "\n" << line;
        EXPECT_EQ("20270103-100000-1", j["run"].text);
        EXPECT_EQ("TESTPC", j["computer"].text);
        EXPECT_EQ("apply", j["command"].text);
        EXPECT_EQ(0, j["code"].number);
        EXPECT_TRUE(j["view"].IsNull());
        values.insert(j["root"].text + "\\" + j["key"].text + " [" + j["value"].text + "]");
    }
    EXPECT_EQ((std::set<std::string>{
                  "HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition]",
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport]"}),
              values);
    // The run's backup takes the system back to where it was.
    const Result undo = f.Run({"undo", "--no-restore-point", f.In(backup)});
    EXPECT_EQ(0, undo.code) << undo.out << undo.err;
    EXPECT_EQ(before, f.State());
}

TEST(Records, ARunThatChangesNothingLeavesNoTraceAndTheNextRunOfTheSecondIsNumbered) {
    RecordsFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    const std::set<std::string> once = Names(f.records.path);
    const std::string log = ReadAll(f.In(qlcli::kRecordsLog));
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "13"}).code);
    EXPECT_EQ(once, Names(f.records.path));
    EXPECT_EQ(log, ReadAll(f.In(qlcli::kRecordsLog)));
    // Switched back, applied again in the same second: the run's number.
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "4"}).code);
    EXPECT_TRUE(Names(f.records.path).count("backup-20270103-100000-2.txt"));
    EXPECT_NE(std::string::npos, LogLines(f.records.path).back().find("\"run\":\"20270103-100000-2\""));
}

TEST(Records, BackupAndLogFilesAreCopiesBesideTheRecords) {
    RecordsFixture f;
    const std::string backup = f.In("../" + std::filesystem::path(f.records.path).filename().string() + "-extra.txt");
    const std::string log = backup + ".log";
    const Result r = f.Run({"apply", "--no-restore-point", "--backup", backup, "--log", log, "4"});
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(ReadAll(backup), ReadAll(f.In("backup-20270103-100000-1.txt")));
    EXPECT_EQ(2u, LogLines(f.records.path).size());
    EXPECT_NE(std::string::npos, ReadAll(log).find("[DoReport]"));
    std::filesystem::remove(backup);
    std::filesystem::remove(log);
}

// A log there that others may change is not written to: every changing
// command stops before it reports a step, and leaves no backup.
TEST(Records, ALogOthersMayChangeStopsTheRunBeforeItsFirstChange) {
    RecordsFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1"}).code);
    const std::set<std::string> names = Names(f.records.path);
    f.records.fileRefusals[qlcli::kRecordsLog] = "its permissions let others than SYSTEM and the Administrators change it";
    const std::string before = f.State();
    for (const std::vector<std::string>& args : {std::vector<std::string>{"apply", "--no-restore-point", "4"},
                                                 {"restore", "--no-restore-point", "1"},
                                                 {"undo", "--no-restore-point", "last"}}) {
        const Result r = f.Run(args);
        EXPECT_EQ(2, r.code) << args[0];
        EXPECT_EQ("quietlynx-cli: the log " + f.In(qlcli::kRecordsLog) +
                      " is not used: its permissions let others than SYSTEM and the Administrators change it; nothing "
                      "was changed\n",
                  r.err)
            << args[0];
        EXPECT_EQ("", r.out) << args[0];
        EXPECT_EQ(before, f.State()) << args[0];
        EXPECT_EQ(names, Names(f.records.path)) << args[0];
    }
}

TEST(Records, TheNewestHundredRunsKeepTheirBackups) {
    RecordsFixture f;
    for (int i = 0; i < qlcli::kKeptRuns; ++i) {
        const int second = i % 60;
        std::ofstream(f.In("backup-20261201-0000" + std::string(second < 10 ? "0" : "") + std::to_string(second) + "-" +
                           std::to_string(i / 60 + 1) + ".txt"))
            << "old";
    }
    std::ofstream(f.In("notes.txt")) << "not a backup";
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    const std::set<std::string> names = Names(f.records.path);
    EXPECT_EQ(static_cast<std::size_t>(qlcli::kKeptRuns) + 2, names.size());
    EXPECT_FALSE(names.count("backup-20261201-000000-1.txt"));
    EXPECT_TRUE(names.count("backup-20261201-000000-2.txt"));
    EXPECT_TRUE(names.count("backup-20261201-000001-1.txt"));
    EXPECT_TRUE(names.count("backup-20270103-100000-1.txt"));
    EXPECT_TRUE(names.count("notes.txt"));
}

// As a daily script runs it: apply, something switches a setting back,
// apply again, undo last (the second run), undo of the first run by its id:
// the system as before each step, every run in the folder.
TEST(Records, DayByDayUndoLastAndUndoOfARunPutBackEachStep) {
    RecordsFixture f;
    const std::string fresh = f.State();
    f.who.time = "2027-01-02T10:00:00Z";
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4"}).code);
    const std::string applied = f.State();
    f.mem.registry.PutDword(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport", 1);
    const std::string drifted = f.State();
    f.who.time = "2027-01-03T10:00:00Z";
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4"}).code);
    EXPECT_EQ(applied, f.State());
    EXPECT_EQ((std::set<std::string>{"backup-20270102-100000-1.txt", "backup-20270103-100000-1.txt", qlcli::kRecordsLog}),
              Names(f.records.path));
    f.who.time = "2027-01-04T10:00:00Z";
    const Result last = f.Run({"undo", "--no-restore-point", "last"});
    EXPECT_EQ(0, last.code) << last.out << last.err;
    EXPECT_EQ(drifted, f.State());
    // The undo is a run of its own, with the backup of what it changed.
    EXPECT_TRUE(Names(f.records.path).count("backup-20270104-100000-1.txt"));
    EXPECT_NE(std::string::npos, LogLines(f.records.path).back().find("\"command\":\"undo\"")) << LogLines(f.records.path).back();
    // Its change names the place as fields, as apply's lines do.
    const std::vector<std::string> lines = LogLines(f.records.path);
    qltest::Json change;
    std::string error;
    ASSERT_TRUE(qltest::ParseJson(lines[lines.size() - 2].substr(0, lines[lines.size() - 2].size() - 1), &change, &error))
        << error;
    EXPECT_EQ("HKEY_LOCAL_MACHINE", change["root"].text) << lines[lines.size() - 2];
    EXPECT_EQ("SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", change["key"].text);
    EXPECT_EQ("DoReport", change["value"].text);
    EXPECT_TRUE(change["view"].IsNull());
    // Undoing the undo by its id puts the drifted setting right again.
    f.who.time = "2027-01-04T10:00:01Z";
    const Result again = f.Run({"undo", "--no-restore-point", "20270104-100000-1"});
    EXPECT_EQ(0, again.code) << again.out << again.err;
    EXPECT_EQ(applied, f.State());
    // The first run's backup is older than what came since: undone with
    // --force, the system is as it was before the first run.
    const Result first = f.Run({"undo", "--no-restore-point", "--force", "20270102-100000-1"});
    EXPECT_EQ(0, first.code) << first.out << first.err;
    EXPECT_EQ(fresh, f.State());
    const Result none = f.Run({"undo", "20990101-000000-1"});
    EXPECT_EQ(2, none.code);
}

// One line per run, oldest first: id, time, command, ids, recap, backup
// ("-" once pruned).
TEST(Records, HistoryListsEachRun) {
    RecordsFixture f;
    f.who.time = "2027-01-02T10:00:00Z";
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4"}).code);
    f.who.time = "2027-01-03T10:00:00Z";
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "4"}).code);
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "4"}).code);  // nothing to do: no run
    std::filesystem::remove(f.In("backup-20270102-100000-1.txt"));
    const Result r = f.Run({"history"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ("20270102-100000-1  2027-01-02T10:00:00Z  apply  1 4  changed 2 (1 4), already 0, not reached 0, n/a 0  -\n"
              "20270103-100000-1  2027-01-03T10:00:00Z  restore  4  changed 1 (4), already 0, not reached 0, n/a 0  "
              "backup-20270103-100000-1.txt\n",
              r.out);
    EXPECT_EQ(2, f.Run({"history", "1"}).code);
}

// What the last apply left in effect and is not now is named, with that
// run, by check and status, in text and JSON; a restore since takes it back.
TEST(Records, CheckAndStatusNameWhatWasReEnabledSinceTheLastApply) {
    RecordsFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4"}).code);
    EXPECT_EQ(0, f.Run({"check", "4"}).code);
    f.mem.registry.PutDword(ql::kLocalMachine, "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting", "DoReport", 1);
    const Result check = f.Run({"check", "1", "4", "10"});
    EXPECT_EQ(3, check.code);
    EXPECT_NE(std::string::npos, check.out.find(" 4  no   label 6  (re-enabled since 2027-01-03 10:00 (run 20270103-100000-1))\n"))
        << check.out;
    // Never applied: no more than not in effect.
    EXPECT_NE(std::string::npos, check.out.find("10  no   Dienst f\xC3\xBCr automatische Updates deaktivieren\n")) << check.out;
    EXPECT_NE(std::string::npos, check.out.find("check: not in effect: 4 10 (re-enabled since their last apply: 4)\n"))
        << check.out;
    const Result json = f.Run({"check", "--json", "4", "1"});
    qltest::Json doc;
    std::string error;
    ASSERT_TRUE(qltest::ParseJson(json.out, &doc, &error)) << error << json.out;
    EXPECT_NE(std::string::npos,
              json.out.find("\"reEnabled\":{\"since\":\"2027-01-03T10:00:00Z\",\"run\":\"20270103-100000-1\"}"))
        << json.out;
    EXPECT_NE(std::string::npos, json.out.find("\"reEnabled\":null")) << json.out;
    const Result status = f.Run({"status", "4"});
    EXPECT_NE(std::string::npos, status.out.find("      re-enabled since 2027-01-03 10:00 (run 20270103-100000-1)\n"))
        << status.out;
    const Result statusJson = f.Run({"status", "--json", "4"});
    ASSERT_TRUE(qltest::ParseJson(statusJson.out, &doc, &error)) << error << statusJson.out;
    EXPECT_NE(std::string::npos, statusJson.out.find("\"run\":\"20270103-100000-1\"")) << statusJson.out;
    // Applied again, then put back to the default on purpose: no drift any
    // more.
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "4"}).code);
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "4"}).code);
    const Result after = f.Run({"check", "4"});
    EXPECT_EQ(3, after.code);
    EXPECT_EQ(std::string::npos, after.out.find("re-enabled")) << after.out;
}

// A restore's backup holds what the restore leaves: undo last takes it back.
TEST(Records, UndoLastTakesARestoreBack) {
    RecordsFixture f;
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "1", "4"}).code);
    const std::string applied = f.State();
    f.who.time = "2027-01-03T11:00:00Z";
    ASSERT_EQ(0, f.Run({"restore", "--no-restore-point", "1", "4"}).code);
    ASSERT_NE(applied, f.State());
    const Result r = f.Run({"undo", "--no-restore-point", "last"});
    EXPECT_EQ(0, r.code) << r.out << r.err;
    EXPECT_EQ(applied, f.State());
}

TEST(Records, UndoLastWithoutARunSaysSo) {
    RecordsFixture f;
    const Result r = f.Run({"undo", "last"});
    EXPECT_EQ(2, r.code);
    EXPECT_EQ("quietlynx-cli: undo last: the records folder holds no run's backup; nothing was changed\n", r.err);
}

// A run whose backup cannot be written in the records folder (the folder
// went away after it was opened) stops at its first change: it names no
// step done or already so, and changes nothing.
TEST(Records, ARunWhoseBackupCannotBeWrittenReportsNoStep) {
    RecordsFixture f;
    const std::string copy = f.records.path + "-copy.txt";
    ASSERT_EQ(0, f.Run({"apply", "--no-restore-point", "--backup", copy, "4"}).code);
    std::filesystem::remove_all(f.records.path);
    const std::string before = f.State();
    const struct {
        std::vector<std::string> args;
        const char* out;
    } rows[] = {
        {{"apply", "--no-restore-point", "1", "4"}, "apply 1: Lizenzen nicht automatisch erwerben\napply 4: label 6\n"},
        {{"undo", "--no-restore-point", copy}, "undo: backup of 2027-01-03T10:00:00Z for ids 4\n"},
    };
    for (const auto& row : rows) {
        const Result r = f.Run(row.args);
        EXPECT_EQ(2, r.code) << row.args[0];
        EXPECT_EQ(row.out, r.out) << row.args[0];
        EXPECT_EQ(0u, r.err.find("quietlynx-cli: the backup " + f.In("backup-20270103-100000-1.txt") + " cannot be written"))
            << r.err;
        EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        EXPECT_EQ(before, f.State()) << row.args[0];
    }
    std::filesystem::remove(copy);
}

}  // namespace
