// What a user without administrator rights can plant where the companion
// writes or reads, against quietlynx-cli.exe under Wine: a log whose folder
// is a link to the system folder, a log that is a second name (hard link)
// of a batch file there, a log another user owns; commands refused before
// they run; a backup and an export below a linked folder; a Group Policy
// folder whose Machine folder is a link; the records folder, or its log,
// that the Users group may change, and the records folder replaced by a
// link. Nothing is written through any of them, the command says why and
// exits 2 (1 for show-gpo, which names the link), and no file is left behind.
//
// Wine 8 makes no link through CreateSymbolicLinkW and shows a host link to
// a file as the file itself (no reparse point, one name, the caller as its
// owner, even opened with FILE_FLAG_OPEN_REPARSE_POINT); a host link to a
// folder it shows as a reparse point. The links here are host links to
// folders (tests/support/wine_unix.h); a link to a file is refused by the
// same check on Windows, where the opened handle shows it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/wine_process.h"
#include "tests/cli/wine_snapshot.h"
#include "tests/support/users_change.h"
#include "tests/support/wine_unix.h"

namespace {

using namespace qltest;

std::string NoCr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string Unique(const char* stem) {
    static int n = 0;
    return std::string(stem) + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++n);
}

std::string TempFolder() {
    char dir[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, dir);
    std::string s(dir, n);
    if (!s.empty() && s.back() == '\\') s.pop_back();
    return s;
}

// A file, or a folder with everything in it; a link in it is removed, never
// entered.
void RemoveTree(const std::string& path) {
    const DWORD attrs = GetFileAttributesA(path.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
        DeleteFileA(path.c_str());
        return;
    }
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAA f;
        HANDLE h = FindFirstFileA((path + "\\*").c_str(), &f);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = f.cFileName;
                if (name == "." || name == "..") continue;
                if (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path + "\\" + name);
                } else {
                    DeleteFileA((path + "\\" + name).c_str());
                }
            } while (FindNextFileA(h, &f));
            FindClose(h);
        }
    }
    if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
        RemoveHostLink(path);
    } else {
        RemoveDirectoryA(path.c_str());
    }
}

// A batch file in the system folder, as the system's own are: what a log
// line appended to it would make run as a command. Removed at the end.
class SystemBatch {
public:
    SystemBatch() {
        char dir[MAX_PATH] = {};
        const UINT n = GetSystemDirectoryA(dir, MAX_PATH);
        m_folder = std::string(dir, n);
        m_name = Unique("qlbatch_") + ".bat";
        WriteFileBytes(Path(), kText);
    }
    ~SystemBatch() { DeleteFileA(Path().c_str()); }
    std::string Path() const { return m_folder + "\\" + m_name; }
    const std::string& Folder() const { return m_folder; }
    const std::string& Name() const { return m_name; }
    bool Unchanged() const { return ReadFileBytes(Path()) == kText; }
    static constexpr const char* kText = "@echo off\r\nrem the system's own\r\n";

private:
    std::string m_folder, m_name;
};

// A host link in the temporary folder to the system folder, removed at the
// end (the link, never what it points to).
class LinkToSystemFolder {
public:
    explicit LinkToSystemFolder(const SystemBatch& batch) : m_path(TempFolder() + "\\" + Unique("qllogs_")) {
        m_made = MakeHostLink(m_path, batch.Folder()) && ReadFileBytes(m_path + "\\" + batch.Name()) == batch.kText;
    }
    ~LinkToSystemFolder() { RemoveTree(m_path); }
    bool Made() const { return m_made; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_made = false;
};

TEST(LinkWine, NoLogIsWrittenThroughALinkAHardLinkOrAnotherUsersFile) {
    PrefixGuard guard;
    SystemBatch batch;
    LinkToSystemFolder linked(batch);
    ASSERT_TRUE(linked.Made()) << "no host link at " << linked.Path();
    TempPath hard(".log"), foreign(".log"), backup(".txt");
    ASSERT_TRUE(CreateHardLinkA(hard.Get().c_str(), batch.Path().c_str(), nullptr)) << GetLastError();
    WriteFileBytes(foreign.Get(), "{\"someone\":\"else\"}\r\n");
    const bool given = GiveToAnotherHostUser(foreign.Get());
    const std::string newInLink = Unique("qlnew_") + ".log";

    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* why;
        std::string absent;  // a file that must not be there afterwards
    } rows[] = {
        {"a batch file in the system folder, through a linked folder",
         {"apply", "--quiet", "--log", linked.Path() + "\\" + batch.Name(), "4"},
         "on its path is a link", ""},
        {"a new log in a linked folder", {"apply", "--quiet", "--log", linked.Path() + "\\" + newInLink, "4"},
         "on its path is a link", batch.Folder() + "\\" + newInLink},
        {"a second name of the batch file", {"apply", "--quiet", "--log", hard.Get(), "4"}, "has 2 names", ""},
        {"a second name, with a backup", {"apply", "--backup", backup.Get(), "--log", hard.Get(), "4"},
         "has 2 names", backup.Get()},
        {"another user's file", {"apply", "--quiet", "--log", foreign.Get(), "4"}, "is owned by S-1-5-7", ""},
    };
    for (const auto& row : rows) {
        if (std::string(row.what) == "another user's file" && !given) {
            ADD_FAILURE() << "the file could not be given to another host user (the tests run as root)";
            continue;
        }
        const std::string foreignBefore = ReadFileBytes(foreign.Get());
        const PrefixSnap before = SnapPrefix();
        const RunResult r = RunCli(row.args);
        EXPECT_EQ(2u, r.code) << row.what << "\n" << NoCr(r.out) << NoCr(r.err);
        const std::string err = NoCr(r.err);
        EXPECT_NE(std::string::npos, err.find("cannot open log file ")) << row.what << "\n" << err;
        EXPECT_NE(std::string::npos, err.find(row.why)) << row.what << "\n" << err;
        EXPECT_NE(std::string::npos, err.find("; nothing was changed\n")) << row.what << "\n" << err;
        EXPECT_TRUE(batch.Unchanged()) << row.what << ": " << ReadFileBytes(batch.Path());
        EXPECT_EQ(foreignBefore, ReadFileBytes(foreign.Get())) << row.what;
        if (!row.absent.empty()) {
            EXPECT_FALSE(Exists(row.absent)) << row.what << ": " << row.absent << " was left";
            DeleteFileA(row.absent.c_str());
        }
        EXPECT_TRUE(before == SnapPrefix()) << row.what << "\n" << Diff(before, SnapPrefix());
        RestorePrefix(before);
    }
}

// A command refused before its first change leaves no log behind: the log
// is opened once the command is known to run.
TEST(LinkWine, ARefusedCommandLeavesNoLog) {
    PrefixGuard guard;
    TempPath log(".log"), existing(".txt"), unsigned_(".txt");
    WriteFileBytes(existing.Get(), "mine\r\n");
    WriteFileBytes(unsigned_.Get(), "quietlynx backup 1\r\n");
    const std::string missing = TempFolder() + "\\" + Unique("qlnone_") + ".txt";
    const struct {
        const char* what;
        std::vector<std::string> args;
    } rows[] = {
        {"undo of a file that is not there", {"undo", "--log", log.Get(), missing}},
        {"undo of a file that is not signed", {"undo", "--log", log.Get(), unsigned_.Get()}},
        {"apply onto a backup that exists", {"apply", "--backup", existing.Get(), "--log", log.Get(), "4"}},
    };
    for (const auto& row : rows) {
        const PrefixSnap before = SnapPrefix();
        const RunResult r = RunCli(row.args);
        EXPECT_EQ(2u, r.code) << row.what << "\n" << NoCr(r.err);
        EXPECT_FALSE(Exists(log.Get())) << row.what << ": the log was left behind";
        EXPECT_EQ("mine\r\n", ReadFileBytes(existing.Get())) << row.what;
        EXPECT_TRUE(before == SnapPrefix()) << row.what << "\n" << Diff(before, SnapPrefix());
    }
}

// A backup or a Group Policy folder below a link to the system folder:
// nothing is made there, and nothing changes.
TEST(LinkWine, NoBackupOrGroupPolicyFolderIsMadeThroughALinkedFolder) {
    PrefixGuard guard;
    SystemBatch batch;
    LinkToSystemFolder linked(batch);
    ASSERT_TRUE(linked.Made()) << "no host link at " << linked.Path();
    const std::string backup = Unique("qlbackup_") + ".txt", gpo = Unique("qlgpo_");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string error, made;
    } rows[] = {
        {"a backup", {"apply", "--backup", linked.Path() + "\\" + backup, "4"},
         "cannot write backup file " + linked.Path() + "\\" + backup + ": the folder " + linked.Path() +
             " on its path is a link",
         batch.Folder() + "\\" + backup},
        {"a Group Policy folder", {"export", "--gpo", linked.Path() + "\\" + gpo, "1", "4", "10"},
         "(or it or a folder on its path is a link)", batch.Folder() + "\\" + gpo},
    };
    for (const auto& row : rows) {
        const PrefixSnap before = SnapPrefix();
        const RunResult r = RunCli(row.args);
        EXPECT_EQ(2u, r.code) << row.what << "\n" << NoCr(r.out) << NoCr(r.err);
        EXPECT_NE(std::string::npos, NoCr(r.err).find(row.error)) << row.what << "\n" << NoCr(r.err);
        EXPECT_FALSE(Exists(row.made)) << row.what << ": made in the system folder";
        EXPECT_TRUE(before == SnapPrefix()) << row.what << "\n" << Diff(before, SnapPrefix());
        RemoveTree(row.made);
    }
}

// show-gpo over a folder whose Machine folder is a link to one that also
// holds a startup script: the link is named and the exit code is 1.
TEST(LinkWine, ShowGpoNamesALinkedMachineFolder) {
    PrefixGuard guard;
    const std::string dir = TempFolder() + "\\" + Unique("qlgpolink_");
    const std::string elsewhere = TempFolder() + "\\" + Unique("qlelsewhere_");
    ASSERT_EQ(0u, RunCli({"export", "--gpo", dir, "1", "4", "10"}).code);
    ASSERT_TRUE(MoveFileA((dir + "\\Machine").c_str(), elsewhere.c_str()));
    ASSERT_TRUE(CreateDirectoryA((elsewhere + "\\Scripts").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((elsewhere + "\\Scripts\\Startup").c_str(), nullptr));
    WriteFileBytes(elsewhere + "\\Scripts\\scripts.ini", "[Startup]\r\n0CmdLine=evil.bat\r\n0Parameters=\r\n");
    WriteFileBytes(elsewhere + "\\Scripts\\Startup\\evil.bat", "@echo pwned\r\n");
    ASSERT_TRUE(MakeHostLink(dir + "\\Machine", elsewhere));
    ASSERT_TRUE(Exists(dir + "\\Machine\\Scripts\\Startup\\evil.bat"));

    const RunResult r = RunCli({"show-gpo", dir});
    EXPECT_EQ(1u, r.code) << NoCr(r.out) << NoCr(r.err);
    EXPECT_NE(std::string::npos, NoCr(r.out).find("\n  link Machine")) << NoCr(r.out);
    EXPECT_NE(std::string::npos, r.err.find("holds more than quietlynx writes")) << r.err;

    // The link goes, what it pointed to stays where it is.
    RemoveTree(dir);
    EXPECT_FALSE(Exists(dir));
    EXPECT_TRUE(Exists(elsewhere + "\\Scripts\\Startup\\evil.bat"));
    RemoveTree(elsewhere);
    EXPECT_FALSE(Exists(elsewhere));
}

// The files of a folder (not entering one below it), name -> bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    WIN32_FIND_DATAA f;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files[f.cFileName] = ReadFileBytes(folder + "\\" + f.cFileName);
    } while (FindNextFileA(h, &f));
    FindClose(h);
    return files;
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A host link in the records folder's place, removed before the guard
// removes the records (which would empty the folder it points to).
// (Wine shows a link whose target is gone as missing: the link goes first.)
struct RecordsLink {
    ~RecordsLink() { Remove(); }
    void Remove() {
        if (made) made = !RemoveHostLink(RecordsFolder());
    }
    bool made = false;
};

// The records folder as someone else could have left it: the log in it
// opened to the Users group on its handle, then the folder itself by name
// (the system's own calls), then the folder replaced by a link to another
// one. Each changing command stops before its first change with the reason;
// nothing is written in the folder or through the link.
TEST(LinkWine, ARecordsFolderOthersMayChangeIsNotUsed) {
    PrefixGuard guard;
    RecordsLink link;
    // The folder, a backup and the log, as the companion makes them.
    const RunResult made = RunCli({"apply", "--quiet", "4"});
    ASSERT_EQ(0u, made.code) << made.out << made.err;
    const std::string folder = RecordsFolder(), log = folder + "\\quietlynx-log.jsonl";
    ASSERT_EQ(2u, FilesIn(folder).size());
    const std::string elsewhere = TempFolder() + "\\" + Unique("qlrecords_");
    ASSERT_TRUE(CreateDirectoryA(elsewhere.c_str(), nullptr));
    const std::string others = "its permissions let others than SYSTEM and the Administrators change it";
    const struct {
        const char* what;
        std::function<bool()> tamper;
        std::string why;
    } rows[] = {
        {"the log opened to Users",
         [&] {
             HANDLE h = CreateFileA(log.c_str(), READ_CONTROL | WRITE_DAC,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
             const bool done = h != INVALID_HANDLE_VALUE && LetUsersChange(h);
             if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
             return done;
         },
         "the log " + log + " is not used: " + others},
        {"the folder opened to Users", [&] { return LetUsersChange(Wide(folder)); },
         "the records folder " + folder + " is not used: " + others},
        {"the folder replaced by a link",
         [&] {
             RemoveRecords();
             link.made = MakeHostLink(folder, elsewhere);
             return link.made;
         },
         "the records folder " + folder + " is not used: it is a link"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(row.tamper()) << row.what;
        const std::map<std::string, std::string> files = FilesIn(folder);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"apply", "1"}, {"undo", "last"}}) {
            const std::string what = std::string(row.what) + ": " + args[0];
            const PrefixSnap before = SnapPrefix();
            const RunResult r = RunCli(args);
            EXPECT_EQ(2u, r.code) << what << "\n" << NoCr(r.out) << NoCr(r.err);
            EXPECT_EQ("quietlynx-cli: " + row.why + "; nothing was changed\n", NoCr(r.err)) << what;
            EXPECT_EQ("", r.out) << what;
            EXPECT_TRUE(before == SnapPrefix()) << what << "\n" << Diff(before, SnapPrefix());
            EXPECT_TRUE(files == FilesIn(folder)) << what;
            EXPECT_TRUE(FilesIn(elsewhere).empty()) << what;
        }
    }
    link.Remove();
    RemoveTree(elsewhere);
}

}  // namespace
