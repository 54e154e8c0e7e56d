// What the companion relies on its own seams to do, checked against the
// in-memory backends (native build, with the C library's files beside them)
// and the Windows backends under Wine (Windows build): files read whole
// within a limit, created new or not at all, appended to only, removed; the
// Group Policy folder's files; the service probe; the backup key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/services.h"
#include "platform/state_probe.h"
#include "tests/support/backend.h"
#include "tests/support/companion_backend.h"
#include "tests/support/service_fixture.h"

using ql::DirState;
using ql::FileResult;
using ql::GpoEntry;
using qltest::FilesBackends;

namespace {

std::string Lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

// --- files ---

TEST(FilesContract, ReadWholeHonoursTheLimit) {
    const std::string ten = "0123456789";
    struct Case {
        std::size_t limit;
        FileResult result;
    } const cases[] = {{9, FileResult::TooLarge}, {10, FileResult::Ok}, {11, FileResult::Ok},
                       {1 << 20, FileResult::Ok}, {0, FileResult::TooLarge}};
    for (const qltest::FilesBackend& b : FilesBackends()) {
        const auto s = b.make();
        const std::string path = s->In("ten.txt");
        ASSERT_EQ(FileResult::Ok, s->Files().CreateNew(path, ten)) << b.name;
        for (const Case& c : cases) {
            std::string got = "untouched";
            EXPECT_EQ(c.result, s->Files().ReadWhole(path, c.limit, &got)) << b.name << " limit " << c.limit;
            EXPECT_EQ(c.result == FileResult::Ok ? ten : "untouched", got) << b.name << " limit " << c.limit;
        }
        std::string got;
        EXPECT_EQ(FileResult::Missing, s->Files().ReadWhole(s->In("absent.txt"), 100, &got)) << b.name;
        // An empty file reads as empty, within any limit.
        ASSERT_EQ(FileResult::Ok, s->Files().CreateNew(s->In("empty.txt"), std::string())) << b.name;
        got = "x";
        EXPECT_EQ(FileResult::Ok, s->Files().ReadWhole(s->In("empty.txt"), 0, &got)) << b.name;
        EXPECT_EQ("", got) << b.name;
    }
}

TEST(FilesContract, CreateNewRefusesAnExistingFileAndLeavesIt) {
    const std::string bytes("first\0with a zero\r\n", 19);
    for (const qltest::FilesBackend& b : FilesBackends()) {
        const auto s = b.make();
        const std::string path = s->In("backup.txt");
        ASSERT_EQ(FileResult::Ok, s->Files().CreateNew(path, bytes)) << b.name;
        EXPECT_EQ(FileResult::Exists, s->Files().CreateNew(path, "second")) << b.name;
        std::string got;
        ASSERT_EQ(FileResult::Ok, s->Files().ReadWhole(path, 1024, &got)) << b.name;
        EXPECT_EQ(bytes, got) << b.name << ": a refused create changed the file";
    }
}

TEST(FilesContract, AppendsLandAtTheEndWhoeverWrites) {
    for (const qltest::FilesBackend& b : FilesBackends()) {
        const auto s = b.make();
        const std::string path = s->In("audit.log");
        {
            // Made when it is not there.
            auto first = s->Files().OpenAppend(path);
            ASSERT_TRUE(first) << b.name;
            EXPECT_TRUE(first->Append("one\n")) << b.name;
            auto second = s->Files().OpenAppend(path);
            ASSERT_TRUE(second) << b.name;
            EXPECT_TRUE(second->Append("two\n")) << b.name;
            EXPECT_TRUE(first->Append("three\n")) << b.name;
        }
        // Opened again, what was there stays and new lines follow it.
        auto again = s->Files().OpenAppend(path);
        ASSERT_TRUE(again) << b.name;
        EXPECT_TRUE(again->Append("four\n")) << b.name;
        again.reset();
        std::string got;
        ASSERT_EQ(FileResult::Ok, s->Files().ReadWhole(path, 1024, &got)) << b.name;
        EXPECT_EQ("one\ntwo\nthree\nfour\n", got) << b.name;
    }
}

TEST(FilesContract, RemoveTakesAFileAwayOnce) {
    for (const qltest::FilesBackend& b : FilesBackends()) {
        const auto s = b.make();
        const std::string path = s->In("made.txt");
        ASSERT_EQ(FileResult::Ok, s->Files().CreateNew(path, "x")) << b.name;
        EXPECT_EQ(FileResult::Ok, s->Files().Remove(path)) << b.name;
        std::string got;
        EXPECT_EQ(FileResult::Missing, s->Files().ReadWhole(path, 10, &got)) << b.name;
        EXPECT_EQ(FileResult::Failed, s->Files().Remove(path)) << b.name;
        // The name is free again.
        EXPECT_EQ(FileResult::Ok, s->Files().CreateNew(path, "y")) << b.name;
    }
}

// What a user without administrator rights can plant where a log or a
// backup goes is never written through: a folder on the path that is a
// link, a link in the file's place, a second name of a file elsewhere,
// another user's file. The file elsewhere stays as it was, nothing new
// appears there, and the reason names what was found.
TEST(FilesContract, NothingIsWrittenThroughALinkASecondNameOrAnotherUsersFile) {
    const std::string theirs = "@echo off\r\n";
    const struct {
        const char* what;
        bool (*plant)(qltest::FilesSubject& s);
        const char* name;  // what is written, below the subject's folder
        const char* why;
        FileResult create;  // what CreateNew of the name gives
    } cases[] = {
        {"a linked folder on the path",
         [](qltest::FilesSubject& s) { return s.LinkFolder(s.In("linked"), s.Elsewhere("")); }, "linked\\target.bat",
         "on its path is a link (a symbolic link, junction or other reparse point), which is not followed",
         FileResult::Refused},
        {"a new name in a linked folder",
         [](qltest::FilesSubject& s) { return s.LinkFolder(s.In("linked"), s.Elsewhere("")); }, "linked\\new.log",
         "on its path is a link", FileResult::Refused},
        {"a link in the file's place",
         [](qltest::FilesSubject& s) { return s.LinkFile(s.In("audit.log"), s.Elsewhere("target.bat")); },
         "audit.log", "it is a link (a symbolic link, junction or other reparse point), which is not followed",
         FileResult::Exists},
        {"a second name of the file elsewhere",
         [](qltest::FilesSubject& s) { return s.SecondName(s.In("audit.log"), s.Elsewhere("target.bat")); },
         "audit.log", "it has 2 names (hard links): what is written to it lands in every one of them",
         FileResult::Exists},
        {"another user's file",
         [](qltest::FilesSubject& s) {
             return s.Files().CreateNew(s.In("audit.log"), "{}\r\n") == FileResult::Ok && s.GiveAway(s.In("audit.log"));
         },
         "audit.log", ", not by SYSTEM, the Administrators or the user running quietlynx-cli", FileResult::Exists},
    };
    for (const qltest::FilesBackend& b : FilesBackends()) {
        for (const auto& c : cases) {
            const auto s = b.make();
            ql::IFiles& f = s->Files();
            ASSERT_EQ(FileResult::Ok, f.CreateNew(s->Elsewhere("target.bat"), theirs)) << b.name << ": " << c.what;
            if (!c.plant(*s)) {
                std::printf("[ note ] %s: %s cannot be planted here; passed by\n", b.name, c.what);
                continue;
            }
            const std::string path = s->In(c.name);
            std::string before;
            const FileResult there = f.ReadWhole(path, 1024, &before);
            std::string why;
            EXPECT_FALSE(f.OpenAppend(path, &why)) << b.name << ": " << c.what;
            EXPECT_NE(std::string::npos, why.find(c.why)) << b.name << ": " << c.what << "\n" << why;
            why.clear();
            EXPECT_EQ(c.create, f.CreateNew(path, "{\"written\":1}\r\n", &why)) << b.name << ": " << c.what;
            if (c.create == FileResult::Refused) {
                EXPECT_NE(std::string::npos, why.find(c.why)) << b.name << ": " << c.what << "\n" << why;
            }
            std::string got;
            EXPECT_EQ(FileResult::Ok, f.ReadWhole(s->Elsewhere("target.bat"), 1024, &got)) << b.name << ": " << c.what;
            EXPECT_EQ(theirs, got) << b.name << ": " << c.what;
            EXPECT_EQ(FileResult::Missing, f.ReadWhole(s->Elsewhere("new.log"), 1024, &got))
                << b.name << ": " << c.what;
            std::string after;
            EXPECT_EQ(there, f.ReadWhole(path, 1024, &after)) << b.name << ": " << c.what;
            EXPECT_EQ(before, after) << b.name << ": " << c.what;
        }
    }
}

// --- the Group Policy folder's files ---

TEST(GpoFilesContract, HoldInspectWriteListRemove) {
    const auto s = qltest::NewGpoSubject();
    ql::IGpoFiles& f = s->Files();
    const std::string dir = s->Dir() + "\\Policy";
    const std::string machine = dir + "\\Machine";
    EXPECT_EQ(DirState::Missing, f.Inspect(dir));

    bool created = false;
    ASSERT_TRUE(f.HoldFolder(dir, &created));
    EXPECT_TRUE(created);
    EXPECT_EQ(DirState::Empty, f.Inspect(dir));
    ASSERT_TRUE(f.HoldFolder(dir, &created));
    EXPECT_FALSE(created) << "a folder that is there was made again";
    ASSERT_TRUE(f.HoldFolder(machine, &created));
    EXPECT_TRUE(created);

    // Written whole, and replaced whole.
    ASSERT_TRUE(f.WriteFile(machine + "\\Registry.pol", std::string("PReg\x01\0\0\0", 8)));
    ASSERT_TRUE(f.WriteFile(dir + "\\gpt.ini", "[General]\r\nVersion=1\r\n"));
    ASSERT_TRUE(f.WriteFile(dir + "\\gpt.ini", "[General]\r\nVersion=2\r\n"));
    EXPECT_EQ(DirState::NotEmpty, f.Inspect(dir));
    EXPECT_EQ(DirState::NotAFolder, f.Inspect(dir + "\\gpt.ini"));

    struct Read {
        std::string name;
        bool ok;
        bool missing;
        std::string bytes;
    } const reads[] = {
        {"gpt.ini", true, false, "[General]\r\nVersion=2\r\n"},
        {"Machine\\Registry.pol", true, false, std::string("PReg\x01\0\0\0", 8)},
        {"User\\Registry.pol", false, true, ""},
        {"absent.inf", false, true, ""},
    };
    for (const Read& r : reads) {
        std::string bytes;
        bool missing = !r.missing;
        EXPECT_EQ(r.ok, f.ReadFile(dir + "\\" + r.name, &bytes, &missing)) << r.name;
        EXPECT_EQ(r.missing, missing) << r.name;
        EXPECT_EQ(r.bytes, bytes) << r.name;
    }

    // Everything below the folder, folders before what they hold; names as
    // the file system compares them.
    std::vector<GpoEntry> listed;
    ASSERT_TRUE(f.List(dir, &listed));
    std::set<std::string> files, folders;
    for (const GpoEntry& e : listed) (e.folder ? folders : files).insert(Lower(e.path));
    EXPECT_EQ((std::set<std::string>{"machine"}), folders);
    EXPECT_EQ((std::set<std::string>{"gpt.ini", "machine\\registry.pol"}), files);
    EXPECT_EQ(3u, listed.size());
    const auto at = [&](const char* name) {
        return std::find_if(listed.begin(), listed.end(), [&](const GpoEntry& e) { return Lower(e.path) == name; });
    };
    EXPECT_LT(at("machine"), at("machine\\registry.pol"));

    // A folder that holds something is not removed; emptied and released, it is.
    f.ReleaseFolders();
    EXPECT_FALSE(f.RemoveFolder(machine));
    EXPECT_TRUE(f.RemoveFile(machine + "\\Registry.pol"));
    EXPECT_FALSE(f.RemoveFile(machine + "\\Registry.pol")) << "removed twice";
    EXPECT_TRUE(f.RemoveFolder(machine));
    EXPECT_TRUE(f.RemoveFile(dir + "\\gpt.ini"));
    EXPECT_EQ(DirState::Empty, f.Inspect(dir));
    EXPECT_TRUE(f.RemoveFolder(dir));
    EXPECT_EQ(DirState::Missing, f.Inspect(dir));
}

TEST(GpoFilesContract, ALinkIsNeitherHeldNorEntered) {
    const auto s = qltest::NewGpoSubject();
    ql::IGpoFiles& f = s->Files();
    const std::string target = s->Dir() + "\\Elsewhere";
    bool created = false;
    ASSERT_TRUE(f.HoldFolder(target, &created));
    ASSERT_TRUE(f.WriteFile(target + "\\secret.txt", "not ours"));
    f.ReleaseFolders();
    const std::string link = s->Dir() + "\\Linked";
    if (!s->MakeLink(link, target)) GTEST_SKIP() << "no link can be made on this system";

    EXPECT_EQ(DirState::Link, f.Inspect(link));
    EXPECT_FALSE(f.HoldFolder(link, &created)) << "a link was held as a folder";
    EXPECT_FALSE(created);
    // Nor is a folder below it made or held: it would be made elsewhere.
    EXPECT_FALSE(f.HoldFolder(link + "\\Machine", &created)) << "a folder was held through a link";
    EXPECT_FALSE(created);
    EXPECT_EQ(DirState::Missing, f.Inspect(target + "\\Machine"));
    std::vector<GpoEntry> listed;
    ASSERT_TRUE(f.List(s->Dir(), &listed));
    for (const GpoEntry& e : listed) {
        EXPECT_EQ(std::string::npos, Lower(e.path).find("linked\\")) << "the link was entered: " << e.path;
    }
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [](const GpoEntry& e) { return Lower(e.path) == "linked" && e.link; }))
        << "the link itself is not listed as a link";
    for (const GpoEntry& e : listed) EXPECT_EQ(Lower(e.path) == "linked", e.link) << e.path;
    std::string bytes;
    bool missing = false;
    EXPECT_TRUE(f.ReadFile(target + "\\secret.txt", &bytes, &missing));
    EXPECT_EQ("not ours", bytes);
    // A path through it leads to what it points to, as the system's own
    // calls go.
    bytes.clear();
    EXPECT_TRUE(f.ReadFile(link + "\\secret.txt", &bytes, &missing));
    EXPECT_EQ("not ours", bytes);
}

// --- the service probe ---

TEST(ProbeContract, ServiceStateAndConfigurationError) {
    ql::IProbe& probe = qltest::ContractProbe();
    const std::string missing = qltest::MissingServiceName();
    EXPECT_EQ(ql::kStateUnknown, probe.ServiceState(missing.c_str()));
    EXPECT_EQ(ql::kErrorServiceDoesNotExist, probe.ServiceConfigError(missing.c_str()));

    qltest::TestService service(ql::kServiceDemandStart);
    ASSERT_TRUE(service.Installed());
    EXPECT_EQ(ql::kStateStopped, probe.ServiceState(service.Name().c_str()));
    EXPECT_EQ(0, probe.ServiceConfigError(service.Name().c_str()));
    ASSERT_TRUE(service.Run());
    EXPECT_EQ(ql::kStateRunning, probe.ServiceState(service.Name().c_str()));
    EXPECT_EQ(0, probe.ServiceConfigError(service.Name().c_str()));
}

TEST(ProbeContract, SubkeysAreCountedAndAMissingKeyIsMinusOne) {
    ql::IProbe& probe = qltest::ContractProbe();
    qltest::ScratchKey s;
    ql::IRegistry& reg = qltest::ContractRegistry();
    EXPECT_EQ(0, probe.SubkeyCount(ql::kCurrentUser, s.Path().c_str()));
    for (const char* sub : {"a", "b", "b\\deeper"}) {
        ASSERT_EQ(ql::kErrorSuccess, reg.CreateKeyPath(ql::kCurrentUser, s.Sub(sub))) << sub;
    }
    EXPECT_EQ(2, probe.SubkeyCount(ql::kCurrentUser, s.Path().c_str()));
    EXPECT_EQ(1, probe.SubkeyCount(ql::kCurrentUser, s.Sub("b").c_str()));
    EXPECT_EQ(-1, probe.SubkeyCount(ql::kCurrentUser, s.Sub("absent").c_str()));
}

// --- the backup key ---

TEST(BackupKeyContract, MadeOnceWithItsRightsAndReadBack) {
    const auto s = qltest::NewKeySubject();
    ql::IBackupKey& k = s->Key();
    std::string key = "untouched", why;
    EXPECT_FALSE(k.Get(false, &key, &why));
    EXPECT_EQ("there is no backup key on this computer", why);

    std::string made;
    ASSERT_TRUE(k.Get(true, &made, &why)) << why;
    EXPECT_EQ(32u, made.size());
    if (s->HasPermissions()) {
        EXPECT_TRUE(s->OnlyAdministratorsMayReadOrChange());
    }
    // Read back as made, with or without create: no second key.
    for (const bool create : {false, true}) {
        std::string again;
        ASSERT_TRUE(k.Get(create, &again, &why)) << why;
        EXPECT_EQ(made, again) << "create " << create;
    }
}

// --- the records folder ---

TEST(RecordsContract, MadeForAdministratorsOnlyAndKeptSo) {
    const auto s = qltest::NewRecordsSubject();
    ql::IRecordsFolder& r = s->Records();
    std::string path, why;
    // Looked for, it is not made.
    EXPECT_EQ(ql::RecordsResult::Failed, r.Find(&path, &why));
    EXPECT_EQ("it is not there", why);
    ASSERT_EQ(ql::RecordsResult::Ok, r.Open(&path, &why)) << why;
    ASSERT_EQ(ql::RecordsResult::Ok, r.Find(&path, &why)) << why;
    EXPECT_EQ(path.size() - 10, path.rfind("\\Quietlynx")) << path;
    if (s->HasPermissions()) {
        EXPECT_TRUE(s->MadeForAdministratorsOnly());
    }
    // Opened again as it is; a file the companion wrote there may be used,
    // one that is not there is no refusal.
    ASSERT_EQ(ql::RecordsResult::Ok, r.Open(&path, &why)) << why;
    ASSERT_TRUE(s->Write("log.txt", "line\r\n"));
    EXPECT_EQ("", r.FileRefusal("log.txt"));
    EXPECT_EQ("", r.FileRefusal("absent.txt"));
    // A file others may change is not used; nor, then, is the folder.
    ASSERT_TRUE(s->OpenToUsers("log.txt"));
    EXPECT_EQ("its permissions let others than SYSTEM and the Administrators change it", r.FileRefusal("log.txt"));
    ASSERT_TRUE(s->OpenToUsers(""));
    EXPECT_EQ(ql::RecordsResult::Refused, r.Open(&path, &why));
    EXPECT_EQ("its permissions let others than SYSTEM and the Administrators change it", why);
    EXPECT_EQ(ql::RecordsResult::Refused, r.Find(&path, &why));
}

TEST(RecordsContract, AFolderThatIsALinkIsRefused) {
    const auto s = qltest::NewRecordsSubject();
    std::string path, why;
    ASSERT_EQ(ql::RecordsResult::Ok, s->Records().Open(&path, &why)) << why;
    if (!s->ReplaceByLink()) GTEST_SKIP() << "no link can be made here";
    EXPECT_EQ(ql::RecordsResult::Refused, s->Records().Open(&path, &why));
    EXPECT_EQ("it is a link", why);
}
