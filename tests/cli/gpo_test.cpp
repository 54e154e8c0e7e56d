// The Group Policy files as export --gpo writes them: Samba's parsers read
// what we write as we meant it. export --gpo and show-gpo against the
// in-memory platform and an in-memory file system. (The files' own format
// tests, against the golden files, are in tests/formats.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <unistd.h>

#include "cli/run/catalog_texts.h"
#include "cli/run/step_changes.h"
#include "cli/run/converge_run.h"
#include "cli/gpo_command.h"
#include "cli/formats/gpo_export.h"
#include "cli/formats/gpo_format.h"
#include "engine/catalog.h"
#include "tests/cli/cli_fixture.h"
#include "tests/formats/gpo_golden.h"

namespace {

using namespace qlcli;
using qltest::CliFixture;
using qltest::Result;
using qltest::Del;
using qltest::GoldenChanges;
using qltest::KeyOnly;
using qltest::Set;
using qltest::Source;

// --- Samba's parsers as a second reader ---

std::string Shell(const std::string& command) {
    // The command runs through popen and only its standard output comes back, so the callers
    // append 2>&1 to get a Python traceback into the text they compare. The exit status is dropped
    // with pclose. If popen itself fails the result is empty, which then fails the caller's
    // comparison.
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(command.c_str(), "r"), pclose);
    if (!p) return out;
    char buf[4096];
    // The bytes are appended by count and not as a C string, so output holding a NUL byte would
    // still arrive whole.
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p.get())) > 0) out.append(buf, n);
    return out;
}

// Two lower-case hex digits for each byte, no separators. The cast matters where char is signed:
// 0xC4 would be negative and index before the table, while as an unsigned char it gives 12 and 4,
// "c4".
std::string HexOf(const std::string& s) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (char c : s) {
        out += d[static_cast<unsigned char>(c) >> 4];
        out += d[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

// The line samba_gpo_read.py prints for an entry we meant to write.
std::string SambaLine(const PolicyChange& c) {
    // Each line is key, value name, type number and data, separated by tabs. The data carries a
    // tag (dword, text or hex) that says how the bytes were read. The deletions and the bare key
    // have no record kind of their own in a policy file; they are ordinary entries with special
    // value names, and the last three cases spell those out.
    switch (c.kind) {
        case PolicyKind::SetValue: {
            std::string data;
            // The number is printed in decimal, so the four bytes of a DWORD of 1 become
            // "dword:1".
            if (c.type == ql::kRegDword) {
                data = "dword:" + std::to_string(Dword(c.data));
            } else if (c.type == ql::kRegSz) {
                // One terminating NUL is taken off, since it belongs to the stored REG_SZ and not
                // to the text. The rest goes from code page 1252 to UTF-8 and then to hex, so that
                // a tab or line break in a value cannot upset the line format: "NoSync" with its
                // NUL gives text:4e6f53796e63.
                std::string text(c.data.begin(), c.data.end());
                if (!text.empty() && text.back() == '\0') text.pop_back();
                data = "text:" + HexOf(Utf8From1252(text));
            } else {
                data = "hex:" + Hex(c.data);
            }
            return c.key + "\t" + c.name + "\t" + std::to_string(c.type) + "\t" + data;
        }
        // A deleted value is an entry whose name is the value's name with **del. in front. Type 1
        // is REG_SZ, and its data has to read back as empty text.
        case PolicyKind::DeleteValue:
            return c.key + "\t**del." + c.name + "\t1\ttext:";
        // A deleted key is written at its parent: for Software\A\B the entry stands under
        // Software\A, is named **DeleteKeys and holds the text "B" (hex 42). The key needs a
        // backslash; without one both halves would be the whole key.
        case PolicyKind::DeleteKey: {
            const std::size_t sep = c.key.rfind('\\');
            return c.key.substr(0, sep) + "\t**DeleteKeys\t1\ttext:" + HexOf(c.key.substr(sep + 1));
        }
        // A key without values is an entry with an empty value name and no data, hence the two
        // tabs in a row. Type 3 is REG_BINARY, which is why the empty data is tagged hex and not
        // text.
        case PolicyKind::CreateKey:
            return c.key + "\t\t3\thex:";
    }
    // Reached only when kind holds none of the enumerators handled above.
    return std::string();
}

std::string WriteTemp(const std::string& name, const std::string& bytes) {
    // The process id keeps test programs running side by side from overwriting each other's files.
    // The caller removes the file when it is done with it.
    const std::string path = testing::TempDir() + "ql_gpo_" + std::to_string(getpid()) + "_" + name;
    // Binary mode, because the policy files must reach the Python reader byte for byte.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // An EXPECT and not an ASSERT, since a fatal assertion can only be used in a function that
    // returns void. The fwrite below therefore needs its own check of f.
    EXPECT_TRUE(f != nullptr) << path;
    if (f) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    return path;
}

TEST(GpoSamba, SambaReadsOurFilesAsWeMeantThem) {
    // The import is tried first, so that a machine without the Samba modules fails here with a
    // clear hint and not later with three confusing comparisons.
    ASSERT_EQ("ok\n", Shell("/usr/bin/python3 -c 'import samba.dcerpc.preg, samba.gp_parse.gp_inf; print(\"ok\")' 2>&1"))
        << "python3-samba is missing (scripts/setup.sh installs it)";
    CliFixture f;
    qltest::PrepareXp(f.mem);
    const std::vector<TweakId> ids = qltest::AcceptedIds();
    const GpoContent gpo = BuildGpo(ids, DesiredStateRun(ids, f.env.platform), true, CatalogTexts(f.env.labels));
    // All three parts must hold something; with an empty one the comparison below would pass
    // without having tested any entry of that part.
    ASSERT_FALSE(gpo.machine.empty());
    ASSERT_FALSE(gpo.user.empty());
    ASSERT_FALSE(gpo.services.empty());

    // The script takes the format as its first argument (pol, inf or ini) and the file as its
    // second, and prints tab-separated lines for each.
    const std::string script = "/usr/bin/python3 " + Source("tests/cli/samba_gpo_read.py");
    // The golden changes run through the same comparison as the two sides of the built GPO, as a
    // third policy file.
    std::vector<std::vector<PolicyChange>> parts = {gpo.machine, gpo.user, GoldenChanges()};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string path = WriteTemp("part" + std::to_string(i) + ".pol", WriteRegistryPol(parts[i]));
        // The header line gives signature, format version and number of entries. As the whole
        // output is compared as one string, a missing entry, an extra one or a changed order fails
        // the test too.
        std::string expected = "header\tPReg\t1\t" + std::to_string(parts[i].size()) + "\n";
        for (const PolicyChange& c : parts[i]) expected += SambaLine(c) + "\n";
        // The path is in single quotes for the shell, and the reader's error output is merged in
        // so that a parse error shows up in the failure message.
        EXPECT_EQ(expected, Shell(script + " pol '" + path + "' 2>&1")) << "part " << i;
        std::remove(path.c_str());
    }
    const std::string inf = WriteTemp("GptTmpl.inf", WriteSecurityTemplate(gpo.services));
    std::string expected;
    // The services are expected in the order in which BuildGpo lists them, each with its start
    // type as a number and its security descriptor as text.
    for (const ServiceSetting& s : gpo.services) {
        expected += "service\t" + s.name + "\t" + std::to_string(s.startType) + "\t" + s.acl + "\n";
    }
    EXPECT_EQ(expected, Shell(script + " inf '" + inf + "' 2>&1"));
    std::remove(inf.c_str());

    const std::string ini = WriteTemp("gpt.ini", WriteGptIni(65537, ExtensionsOf(gpo)));
    // 65537 is 0x00010001: the user version in the high 16 bits and the machine version in the low
    // 16 bits, both 1. The two extension lists are worked out from the same content, so this
    // checks that they survive the ini reader, not which GUIDs they hold.
    EXPECT_EQ("General\tVersion\t65537\n"
              "General\tgPCMachineExtensionNames\t" + MachineExtensionNames(ExtensionsOf(gpo)) + "\n"
              "General\tgPCUserExtensionNames\t" + UserExtensionNames(ExtensionsOf(gpo)) + "\n",
              Shell(script + " ini '" + ini + "' 2>&1"));
    std::remove(ini.c_str());
}

// The policies of Windows 10 and 11 are real policies: each is one entry of
// the policy file of its side, as Samba's reader (the policy client's kind)
// reads it, with the key, value and DWORD of its catalog row.
TEST(GpoSamba, EveryWindowsPolicyIsAnEntryOfItsSidesPolicyFile) {
    CliFixture f;
    qltest::PrepareXp(f.mem);
    ql::MemoryGpoFiles disk;
    f.env.gpoFiles = &disk;
    std::vector<std::string> args = {"export", "--gpo", "C:\\gpo"};
    std::vector<TweakId> ids;
    for (const ql::CatalogEntry* e = ql::CatalogBegin(); e != ql::CatalogEnd(); ++e) {
        // Only entries that need a particular Windows release are taken; 0 means that the entry
        // needs none. The ids collected here also become the arguments of the export.
        if (ql::WindowsReleaseNeeded(e->needs) == 0) continue;
        ids.push_back(e->id);
        args.push_back(std::to_string(e->id));
    }
    // A lower bound, so that a filter that matches too little cannot make the loops below pass
    // with hardly anything to check.
    ASSERT_GE(ids.size(), 15u);
    const qltest::Result r = f.Run(args);
    ASSERT_EQ(0, r.code) << r.err;
    const std::string script = "/usr/bin/python3 " + Source("tests/cli/samba_gpo_read.py");
    // Index 0 is the machine side and index 1 the user side, here as in files and entries.
    std::string read[2];
    const char* const files[2] = {"machine\\registry.pol", "user\\registry.pol"};
    for (int side = 0; side < 2; ++side) {
        // The disk's map is keyed by lower-case paths. Its operator[] returns an empty string for
        // a file that was not written, which the next line turns into a failure.
        const std::string pol = disk.files[std::string("c:\\gpo\\") + files[side]];
        ASSERT_FALSE(pol.empty()) << files[side];
        const std::string path = WriteTemp(std::string("windows") + std::to_string(side) + ".pol", pol);
        read[side] = Shell(script + " pol '" + path + "' 2>&1");
        std::remove(path.c_str());
    }
    // Counts the ids found for each side, to be held against the number of entries in that side's
    // header.
    std::size_t entries[2] = {0, 0};
    for (TweakId id : ids) {
        SCOPED_TRACE(id);
        const ql::ValueWrite* write = nullptr;
        // The step table is searched from start to end for the value this id sets on apply. If an
        // id had several such steps the last would be used, and the count of entries at the end of
        // the test would no longer match.
        for (const ql::Step* s = ql::StepsBegin(); s != ql::StepsEnd(); ++s) {
            if (s->id == id && s->op == ql::Operation::Apply && s->kind == ql::StepKind::SetValue) write = s;
        }
        ASSERT_NE(nullptr, write);
        // The root of the write decides which file must carry it: HKEY_LOCAL_MACHINE belongs in
        // the machine file. Everything else has to be HKEY_CURRENT_USER, which the assertion makes
        // sure of before side is used as an index.
        const int side = write->root == ql::kLocalMachine ? 0 : 1;
        ASSERT_TRUE(side == 0 || write->root == ql::kCurrentUser);
        // Type 4 is REG_DWORD. The line break at the end is part of the text searched for; without
        // it "dword:1" would also be found in "dword:10".
        const std::string line = std::string(write->key) + "\t" + write->value + "\t4\tdword:" +
                                 std::to_string(write->data[0]) + "\n";
        EXPECT_NE(std::string::npos, read[side].find(line)) << line << read[side];
        ++entries[side];
    }
    // Nothing else: only the values, no key of their own.
    for (int side = 0; side < 2; ++side) {
        // The header must stand at the very start (position 0) and give exactly the number of ids
        // counted for the side. Since each id was found above, an equal count leaves no room for
        // further entries.
        EXPECT_EQ(0u, read[side].find("header\tPReg\t1\t" + std::to_string(entries[side]) + "\n")) << read[side];
    }
}

// --- the commands ---

using MemoryFiles = ql::MemoryGpoFiles;

// A prepared XP system together with an in-memory disk for the export. env keeps the address of
// this object's own disk, so a fixture must stay where it was built; a test that wants a fresh
// disk assigns to the member and the pointer stays good.
struct GpoFixture : CliFixture {
    GpoFixture() {
        qltest::PrepareXp(mem);
        env.gpoFiles = &disk;
    }
    // The name is lowered because the disk's keys are lower case. A missing file reads as empty,
    // but the lookup also adds an empty entry for it to disk.files. A test that checks that
    // nothing was written must therefore look at disk.files itself and not call this first.
    std::string File(const char* name) { return disk.files[LowerAscii(std::string("C:\\gpo\\") + name)]; }
    MemoryFiles disk;
};

// Builds the command line with the options ahead of the ids: ExportArgs({1, 4}, true) gives export
// --gpo C:\gpo --force 1 4. The folder is fixed, and File and the literal paths in the tests rely
// on it.
std::vector<std::string> ExportArgs(const std::vector<TweakId>& ids, bool force = false, bool here = false) {
    std::vector<std::string> a = {"export", "--gpo", "C:\\gpo"};
    if (force) a.push_back("--force");
    if (here) a.push_back("--here");
    for (TweakId id : ids) a.push_back(std::to_string(id));
    return a;
}

TEST(GpoCommand, ExportWritesEveryFileAndShowGpoReadsThemBack) {
    GpoFixture f;
    // Taken before the run, to show that the export only reads the system and applies none of the
    // changes it writes down.
    const std::string before = f.State();
    const std::vector<TweakId> ids = qltest::AcceptedIds();
    const Result r = f.Run(ExportArgs(ids));
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_EQ(before, f.State()) << "the export changed the system";
    for (const char* name : {kGptIniFile, kMachinePolFile, kUserPolFile, kTemplateFile, kReadmeFile}) {
        EXPECT_FALSE(f.File(name).empty()) << name;
    }
    // gpt.ini comes last, so that a broken-off write announces no version.
    EXPECT_EQ(LowerAscii("C:\\gpo\\gpt.ini"), LowerAscii(f.disk.written.back()));

    GpoRead read;
    std::string error;
    ASSERT_TRUE(ReadGpoFolder(f.disk, "C:\\gpo", &read, &error)) << error;
    // The expected content is built here from the same ids and platform that the command used. The
    // order of the entries counts as well, as whole lists are compared.
    const GpoContent built = BuildGpo(ids, DesiredStateRun(ids, f.env.platform), true, CatalogTexts(f.env.labels));
    EXPECT_EQ(built.machine, read.machine);
    EXPECT_EQ(built.user, read.user);
    EXPECT_EQ(built.services, read.services);
    // The same number as 65537, written so that the two halves can be seen: a first export gives
    // both machine and user version 1.
    EXPECT_EQ(0x00010001u, read.version);

    // On the prepared system: the HKLM values and the Alexa key in the
    // machine file, the HKCU values in the user file, four services.
    const Result show = f.Run({"show-gpo", "C:\\gpo"});
    ASSERT_EQ(0, show.code) << show.err;
    for (const char* line : {
             "gpt.ini: version 65537 (machine 1, user 1)\n",
             "  set HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport] REG_DWORD 0x00000000 (0)\n",
             "  delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
             "{c95fe080-8f5d-11d2-a20b-00aa003c157a} with everything below it\n",
             "  delete value HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run [MSMSGS]\n",
             "  set HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters [Type] REG_SZ \"NoSync\"\n",
             "  set start type of service wuauserv to 4 (disabled)\n",
         }) {
        EXPECT_NE(std::string::npos, show.out.find(line)) << line << show.out;
    }
    // Group Policy writes no keys below HKEY_USERS, so changes there may appear in the export's
    // summary but not in the files shown here.
    EXPECT_EQ(std::string::npos, show.out.find("HKEY_USERS")) << show.out;
}

// On 64-bit Windows the policy client is a 64-bit program: the machine
// file names each place as the 64-bit view spells it, the system's own
// places by their normal path and the 32-bit copy of the extension key,
// which 32-bit Internet Explorer reads, by its Wow6432Node path.
TEST(GpoCommand, OnA64BitSystemTheFilesNameTheKeysThePolicyClientWrites) {
    GpoFixture f;
    // The fixture's constructor has already prepared the plain XP system; this call works on that
    // same memory platform afterwards, before anything is exported.
    qltest::PrepareXp64(f.mem);
    const Result r = f.Run(ExportArgs({0, 4, 22, 1}));
    ASSERT_EQ(0, r.code) << r.err;
    const Result show = f.Run({"show-gpo", "C:\\gpo"});
    ASSERT_EQ(0, show.code) << show.err;
    // The common tail of the two deletions expected below, which differ only in the Wow6432Node
    // part of the path.
    const std::string alexa = "Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a} with everything below it\n";
    for (const std::string line : {
             "  delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\" + alexa,
             "  delete key HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\" + alexa,
             std::string("  set HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting [DoReport] "
                         "REG_DWORD 0x00000000 (0)\n"),
             std::string("  set HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced "
                         "[EnableBalloonTips] REG_DWORD 0x00000000 (0)\n"),
             std::string("  set HKEY_CURRENT_USER\\Software\\Microsoft\\MediaPlayer\\Preferences [SilentAcquisition] "
                         "REG_BINARY 00\n"),
         }) {
        EXPECT_NE(std::string::npos, show.out.find(line)) << line << show.out;
    }
    // The other machine settings must have no 32-bit copy; only the extension key is written in
    // both places.
    EXPECT_EQ(std::string::npos, show.out.find("Wow6432Node\\Microsoft\\PCHealth")) << show.out;
    EXPECT_EQ(std::string::npos, show.out.find("Wow6432Node\\Microsoft\\Windows")) << show.out;
}

TEST(GpoCommand, TheSummaryListsWhatTheFilesCannotCarryPerId) {
    GpoFixture f;
    // These ids between them give the cases the summary has to tell apart: one that is carried in
    // part, some of which nothing is carried, and single changes left out with the reason.
    const Result r = f.Run(ExportArgs({12, 15, 16, 27}));
    ASSERT_EQ(0, r.code) << r.err;
    const std::string readme = f.File(kReadmeFile);
    for (const std::string& line : {
             std::string("12 label 26\n  in the GPO: set start type of service Schedule to 4 (disabled)\n"
                         "  left out: stop service Schedule (Group Policy sets the start type only; the disabled "
                         "service stops at the next restart)\n"),
             std::string("15 label 21\n  nothing of this id is in the GPO\n  left out: start program \"C:\\WINDOWS\\system32\\RunDll32.exe\""),
             std::string("  left out: create key HKEY_USERS\\.DEFAULT\\Software\\Policies\\Microsoft\\Office "
                         "(Group Policy does not write below HKEY_USERS (here the .DEFAULT profile))\n"),
             std::string("  left out: set HKEY_USERS\\.Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common "
                         "[DWNeverUpload] REG_DWORD 0x00000001 (1) (Group Policy does not write below HKEY_USERS"),
             std::string("  in the GPO: set HKEY_CURRENT_USER\\Software\\Policies\\Microsoft\\Office\\10.0\\Common "
                         "[DWNoFileCollection] REG_DWORD 0x00000001 (1)\n"),
         }) {
        EXPECT_NE(std::string::npos, r.out.find(line)) << line << "\n" << r.out;
        // The same text is looked for twice, on standard output with plain line feeds and in the
        // README with CR LF. Only the line breaks are changed: "a\nb" becomes "a\r\nb".
        std::string crlf;
        for (char c : line) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        EXPECT_NE(std::string::npos, readme.find(crlf)) << line;
    }
    // 16 on the prepared Professional system with the account: the program.
    EXPECT_NE(std::string::npos, r.out.find("16 label 22\n  nothing of this id is in the GPO\n  left out: start program \"C:\\WINDOWS\\system32\\net.exe\""))
        << r.out;
    // A NUL would show that the README was written in 16-bit units or with a string's terminator
    // in it.
    for (char c : readme) ASSERT_NE('\0', c);
}

TEST(GpoCommand, IdsWithoutAnyCarriedChangeSaySo) {
    GpoFixture f;
    // The service is already disabled and the extension key already gone, so that with --here
    // these changes have nothing left to do on this computer.
    f.mem.services.Find("wuauserv")->startType = ql::kServiceDisabled;
    f.mem.registry.DeleteKey(ql::kLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\"
                                                "{c95fe080-8f5d-11d2-a20b-00aa003c157a}");
    // Id 0 is listed only with --here. A plain export describes the state for any computer and
    // would carry a deletion even where the thing to delete is already missing.
    const struct {
        std::vector<TweakId> ids;
        bool here;
    } cases[] = {{{13}, false}, {{15}, false}, {{13}, true}, {{15}, true}, {{0, 13, 15}, true}};
    for (const auto& c : cases) {
        // One fixture serves all the cases, so the disk is emptied before each. Otherwise the
        // second export would find the first one's files in the folder and be refused without
        // --force.
        f.disk = MemoryFiles();
        const Result r = f.Run(ExportArgs(c.ids, false, c.here));
        ASSERT_EQ(0, r.code) << r.err;
        // The message must open the output (position 0). An empty GPO still counts as success: it
        // is written with a version, the exit code is 0, and the notice is repeated on the error
        // stream and in the README.
        EXPECT_EQ(0u, r.out.find("Group Policy object written to C:\\gpo, version 65537\n"
                                 "This Group Policy object changes nothing: none of the ids has a change here "
                                 "that Group Policy can carry.\n"))
            << r.out;
        EXPECT_NE(std::string::npos, r.err.find("changes nothing")) << r.err;
        EXPECT_NE(std::string::npos, f.File(kReadmeFile).find("This Group Policy object changes nothing"));
        GpoRead read;
        std::string error;
        ASSERT_TRUE(ReadGpoFolder(f.disk, "C:\\gpo", &read, &error)) << error;
        EXPECT_TRUE(read.machine.empty() && read.user.empty() && read.services.empty());
    }
}

TEST(GpoCommand, AFolderInTheWayIsRefusedUnlessForced) {
    // DirState::Empty only marks an ordinary folder here: the first case puts a file below it and
    // expects it to be taken as not empty. --force lets an export write into a folder with other
    // files, but it does not get past a file of that name, or a link at the folder or inside it.
    const struct {
        const char* what;
        void (*prepare)(MemoryFiles&);
        bool force;
        int code;
    } cases[] = {
        {"not empty", [](MemoryFiles& d) { d.folders["c:\\gpo"] = DirState::Empty; d.files["c:\\gpo\\old.txt"] = "x"; }, false, 2},
        {"not empty, forced", [](MemoryFiles& d) { d.folders["c:\\gpo"] = DirState::Empty; d.files["c:\\gpo\\old.txt"] = "x"; }, true, 0},
        {"a file", [](MemoryFiles& d) { d.files["c:\\gpo"] = "x"; }, true, 2},
        {"a link", [](MemoryFiles& d) { d.folders["c:\\gpo"] = DirState::Link; }, true, 2},
        {"a link inside, forced",
         [](MemoryFiles& d) {
             d.folders["c:\\gpo"] = DirState::Empty;
             d.files["c:\\gpo\\x"] = "x";
             d.folders["c:\\gpo\\machine"] = DirState::Link;
         },
         true, 2},
        {"empty", [](MemoryFiles& d) { d.folders["c:\\gpo"] = DirState::Empty; }, false, 0},
        {"writes fail", [](MemoryFiles& d) { d.failWrites = true; }, false, 2},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        c.prepare(f.disk);
        // Copied after the case has been set up, so that a refused or failed export can be shown
        // to have left the files exactly as they were.
        const std::map<std::string, std::string> before = f.disk.files;
        const Result r = f.Run(ExportArgs({1, 4}, c.force));
        EXPECT_EQ(c.code, r.code) << c.what << "\n" << r.err;
        if (c.code != 0) {
            EXPECT_EQ(before, f.disk.files) << c.what;
            EXPECT_EQ(0u, r.err.find("quietlynx-cli: ")) << c.what;
            // One line break means that the error is a single line, and the check before it means
            // that this line starts with the program's name.
            EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
        } else {
            EXPECT_FALSE(f.File(kMachinePolFile).empty()) << c.what;
        }
    }
}

TEST(GpoCommand, ForcedExportOverAnEarlierOneRaisesTheVersion) {
    GpoFixture f;
    ASSERT_EQ(0, f.Run(ExportArgs({1})).code);
    ASSERT_EQ(0, f.Run(ExportArgs({4}, true)).code);
    const Result show = f.Run({"show-gpo", "C:\\gpo"});
    // 131074 is 0x00020002, or 2 * 65536 + 2. Both halves go up by one from 65537, although the
    // first export held only a user setting and the second only a machine setting.
    EXPECT_NE(std::string::npos, show.out.find("gpt.ini: version 131074 (machine 2, user 2)\n")) << show.out;
    // The earlier export's user entries are gone with its file.
    EXPECT_EQ(std::string::npos, show.out.find("SilentAcquisition")) << show.out;
    EXPECT_NE(std::string::npos, show.out.find("[DoReport]")) << show.out;
    // Each half is counted on its own: 0xFFFF goes to 1 and not to 0, and the machine half does
    // not carry over into the user half.
    EXPECT_EQ(0x00010001u, NextGpoVersion(0xFFFFFFFFu));
}

TEST(GpoCommand, ShowGpoRefusesAFolderThatIsNotOneOfOurs) {
    // Each case spoils one file of a good export. A null file stands for gpt.ini being removed.
    // The policy file is cut off inside its header, and the template starts with the UTF-16 byte
    // order mark so that it is its section that is objected to, not its encoding.
    const struct {
        const char* what;
        const char* file;
        std::string bytes;
        const char* named;
    } cases[] = {
        {"no gpt.ini", nullptr, "", "gpt.ini is missing"},
        {"damaged policy file", kMachinePolFile, "PReg\x01", "Machine\\Registry.pol: "},
        {"foreign template", kTemplateFile, std::string("\xFF\xFE", 2) + Utf16From1252("[Privilege Rights]\r\n"),
         "GptTmpl.inf: "},
        {"bad version", kGptIniFile, "[General]\r\nVersion=-1\r\n", "gpt.ini: "},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        // Ids 1, 4 and 10 give user values, machine values and a service setting, so that each of
        // the data files exists before one of them is spoilt.
        ASSERT_EQ(0, f.Run(ExportArgs({1, 4, 10})).code);
        if (c.file) {
            f.disk.files[LowerAscii(std::string("C:\\gpo\\") + c.file)] = c.bytes;
        } else {
            f.disk.files.erase(LowerAscii(std::string("C:\\gpo\\") + kGptIniFile));
        }
        const Result r = f.Run({"show-gpo", "C:\\gpo"});
        EXPECT_EQ(2, r.code) << c.what;
        EXPECT_NE(std::string::npos, r.err.find(c.named)) << c.what << ": " << r.err;
        // Nothing may be printed for a folder that is refused, not even the parts that could be
        // read before the error.
        EXPECT_EQ("", r.out) << c.what;
    }
}

TEST(GpoCommand, ArgumentsAreChecked) {
    // In turn: no folder, --gpo twice, --force without --gpo, no ids, show-gpo without a folder
    // and with two, and --gpo given to a command that does not take it. Each must fail before
    // anything is written.
    for (const std::vector<std::string>& args : {
             std::vector<std::string>{"export", "--gpo"},
             std::vector<std::string>{"export", "--gpo", "C:\\a", "--gpo", "C:\\b", "1"},
             std::vector<std::string>{"export", "--force", "1"},
             std::vector<std::string>{"export", "--gpo", "C:\\a"},
             std::vector<std::string>{"show-gpo"},
             std::vector<std::string>{"show-gpo", "C:\\a", "C:\\b"},
             std::vector<std::string>{"plan", "--gpo", "C:\\a", "1"},
         }) {
        GpoFixture f;
        const Result r = f.Run(args);
        // show-gpo alone has no second argument, so the message must not reach for one.
        EXPECT_EQ(2, r.code) << args[0] << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_TRUE(f.disk.files.empty());
    }
}

// The GPO is the state for any computer: the same files whatever this one
// holds, deletions of what is not here included, start types of services
// this computer lacks included.
TEST(GpoCommand, TheDesiredStateIsTheSameOnEveryComputer) {
    const std::vector<TweakId> ids = qltest::AcceptedIds();
    GpoFixture xp;
    ASSERT_EQ(0, xp.Run(ExportArgs(ids)).code);
    // A plain CliFixture has no disk for the export, unlike GpoFixture, so it gets one of its own.
    CliFixture bare;  // nothing: no keys, no services
    MemoryFiles bareDisk;
    bare.env.gpoFiles = &bareDisk;
    const Result r = bare.Run(ExportArgs(ids));
    ASSERT_EQ(0, r.code) << r.err;
    // The four files that the policy system reads must be equal byte for byte. The README is not
    // among those compared.
    for (const char* name : {kMachinePolFile, kUserPolFile, kTemplateFile, kGptIniFile}) {
        EXPECT_EQ(xp.File(name), bareDisk.files[LowerAscii(std::string("C:\\gpo\\") + name)]) << name;
    }
    GpoRead read;
    std::string error;
    ASSERT_TRUE(ReadGpoFolder(bareDisk, "C:\\gpo", &read, &error)) << error;
    // The bare system has neither the Run value nor the extension key, and yet both deletions must
    // be in its files.
    EXPECT_NE(read.user.end(), std::find(read.user.begin(), read.user.end(),
                                         Del(ql::catalog::kRunKey, ql::catalog::kRunValue)));
    EXPECT_NE(read.machine.end(), std::find(read.machine.begin(), read.machine.end(),
                                            KeyOnly(PolicyKind::DeleteKey, ql::catalog::kAlexaKey)));
    std::vector<std::string> services;
    for (const ServiceSetting& s : read.services) services.push_back(s.name + "=" + std::to_string(s.startType));
    // The bare system has none of these services either. The list is compared in order, and 4 is
    // the start type for disabled.
    EXPECT_EQ((std::vector<std::string>{"ERSvc=4", "wuauserv=4", "W32Time=4", "Schedule=4"}), services);
    EXPECT_NE(std::string::npos, r.out.find("  depends on the computer: the status query also counts")) << r.out;
}

TEST(GpoCommand, GptIniNamesTheExtensionsOfTheFilesThatHaveData) {
    // Each bracketed group in the list names a client-side extension first and then the tool that
    // edits its settings. The registry extension is the same for both sides, and only its tool
    // GUID differs (957D for the machine, 957E for the user). The security group occurs on the
    // machine side only.
    const std::string reg = "{35378EAC-683F-11D2-A89A-00C04FBBCFA2}";
    const std::string sec = "[{827D319E-6EAC-11D2-A4EA-00C04F79F83A}{803E14A0-B4FB-11D0-A0D0-00A0C90F574B}]";
    const struct {
        std::vector<TweakId> ids;
        std::string machine, user;  // "" for no such line
    } cases[] = {
        {{4}, "[" + reg + "{0F6B957D-509E-11D1-A7CC-0000F87571E3}]", ""},
        {{1}, "", "[" + reg + "{0F6B957E-509E-11D1-A7CC-0000F87571E3}]"},
        {{10}, sec, ""},
        {{4, 10, 1}, "[" + reg + "{0F6B957D-509E-11D1-A7CC-0000F87571E3}]" + sec,
         "[" + reg + "{0F6B957E-509E-11D1-A7CC-0000F87571E3}]"},
        {{13}, "", ""},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        ASSERT_EQ(0, f.Run(ExportArgs(c.ids)).code);
        // A side without data gets no line at all, so for id 13 the file ends after the version.
        // With ids 4, 10 and 1 the machine line holds the registry group followed by the security
        // group.
        std::string expected = "[General]\r\nVersion=65537\r\n";
        if (!c.machine.empty()) expected += "gPCMachineExtensionNames=" + c.machine + "\r\n";
        if (!c.user.empty()) expected += "gPCUserExtensionNames=" + c.user + "\r\n";
        EXPECT_EQ(expected, f.File(kGptIniFile)) << c.ids.size();
        const Result show = f.Run({"show-gpo", "C:\\gpo"});
        // Exit code 0 also means that show-gpo finds nothing foreign in the folder, so the
        // extension names it expects agree with the ones written.
        EXPECT_EQ(0, show.code) << show.out << show.err;
    }
}

// Whatever else is in the folder is named, escaped, and makes the exit code
// 1: the client would carry it out too, and the README says to copy the
// whole folders.
TEST(GpoCommand, ShowGpoNamesWhatItDoesNotWrite) {
    const struct {
        const char* what;
        void (*change)(MemoryFiles&);
        const char* named;
    } cases[] = {
        {"a script",
         [](MemoryFiles& d) {
             d.folders["c:\\gpo\\machine\\scripts"] = DirState::Empty;
             d.files["c:\\gpo\\machine\\scripts\\scripts.ini"] = "[Startup]\r\n0CmdLine=evil.cmd\r\n";
         },
         "  folder machine\\scripts\n  file machine\\scripts\\scripts.ini\n"},
        {"another section", [](MemoryFiles& d) { d.files["c:\\gpo\\gpt.ini"] += "[Extra]\r\nx=1\r\n"; },
         "  gpt.ini line 5: [Extra]\n  gpt.ini line 6: x=1 (in [Extra])\n"},
        {"another key", [](MemoryFiles& d) { d.files["c:\\gpo\\gpt.ini"] += "displayName=x\x1b[2J\r\n"; },
         "  gpt.ini line 5: displayName=x\\x1b[2J\n"},
        {"a second version, the first counts",
         [](MemoryFiles& d) { d.files["c:\\gpo\\gpt.ini"] += "Version=999\r\n"; },
         "  gpt.ini line 5: Version=999 (a second Version: the system reads the first)\n"},
        {"other extensions",
         [](MemoryFiles& d) {
             // Cuts off the last line, the user's extension list, while the user policy file
             // stays. The data and the names then no longer agree, which has to be reported
             // although nothing was added.
             auto& ini = d.files["c:\\gpo\\gpt.ini"];
             ini = ini.substr(0, ini.find("gPCUser"));
         },
         "  gpt.ini gPCUserExtensionNames= names other client-side extensions than the files have data for"},
        {"a file name with a line break",
         [](MemoryFiles& d) { d.files["c:\\gpo\\user\\a\nb.txt"] = "x"; }, "  file user\\a\\nb.txt\n"},
        {"a name stored in the ANSI code page",
         [](MemoryFiles& d) { d.files["c:\\gpo\\gpt.ini"] += "Gr\xFC\xDF" "e=1\r\n"; },
         "  gpt.ini line 5: Gr\xC3\xBC\xC3\x9F" "e=1\n"},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        ASSERT_EQ(0, f.Run(ExportArgs({1, 4, 10})).code);
        c.change(f.disk);
        const Result r = f.Run({"show-gpo", "C:\\gpo"});
        // 1 is kept apart from 2: the folder was read and shown in full, but it holds more than
        // the export writes.
        EXPECT_EQ(1, r.code) << c.what << "\n" << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find("gpt.ini: version 65537 (machine 1, user 1)\n")) << c.what << r.out;
        EXPECT_NE(std::string::npos, r.out.find("Not written by quietlynx")) << c.what << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.named)) << c.what << "\n" << r.out;
        EXPECT_EQ(0u, r.err.find("quietlynx-cli: C:\\gpo holds more than quietlynx writes")) << c.what << r.err;
        // Apart from line breaks no control character may reach the terminal, so the escape byte
        // 0x1b must show as \x1b. The cast keeps UTF-8 bytes such as 0xC3 from counting as
        // negative.
        for (char ch : r.out) EXPECT_TRUE(ch == '\n' || static_cast<unsigned char>(ch) >= 0x20) << c.what;
    }
}

// A link anywhere in the folder is named as a link and the exit code is 1:
// what it points to may change after the folder was shown, and a copy takes
// it along. Below it nothing is listed; the policy files through it are read
// as the client reads them.
TEST(GpoCommand, ShowGpoNamesEveryLinkAtAnyDepth) {
    // Follows the link's path in the output and tells the reader that the listing stops there.
    const char* const kLink = " (a symbolic link, junction or other reparse point; what is below it is not listed)";
    const struct {
        const char* what;
        void (*plant)(MemoryFiles&);
        const char* named;
    } cases[] = {
        {"Machine a link to a folder with a startup script",
         [](MemoryFiles& d) {
             // Moves the machine files to c:\elsewhere; "c:\gpo\machine\" is 15 characters long.
             // Inserting into the map leaves the iterator valid, and the new keys sort before
             // c:\gpo, so the loop does not meet them again. erase returns the next position,
             // which is why only the other branch steps forward.
             for (auto it = d.files.begin(); it != d.files.end();) {
                 if (it->first.compare(0, 15, "c:\\gpo\\machine\\") == 0) {
                     d.files["c:\\elsewhere\\" + it->first.substr(15)] = it->second;
                     it = d.files.erase(it);
                 } else {
                     ++it;
                 }
             }
             // 14 characters this time, without the closing backslash, so that the entry of the
             // machine folder itself goes along with those below it.
             for (auto it = d.folders.begin(); it != d.folders.end();) {
                 it = it->first.compare(0, 14, "c:\\gpo\\machine") == 0 ? d.folders.erase(it) : std::next(it);
             }
             d.folders["c:\\elsewhere"] = DirState::Empty;
             d.folders["c:\\elsewhere\\scripts"] = DirState::Empty;
             d.folders["c:\\elsewhere\\scripts\\startup"] = DirState::Empty;
             // The script lies beside the moved policy files. It must not be listed, as everything
             // behind the link is left to the line that names the link.
             d.files["c:\\elsewhere\\scripts\\scripts.ini"] = "[Startup]\r\n0CmdLine=evil.bat\r\n";
             d.files["c:\\elsewhere\\scripts\\startup\\evil.bat"] = "@echo pwned\r\n";
             // Has to come after the folder entries are erased, or the loop above would remove it
             // again. The folder entry says that this is a link, and the links entry says where it
             // leads.
             d.folders["c:\\gpo\\machine"] = DirState::Link;
             d.links["c:\\gpo\\machine"] = "c:\\elsewhere";
         },
         "  link machine"},
        {"a link three folders down",
         [](MemoryFiles& d) {
             d.folders["c:\\elsewhere"] = DirState::Empty;
             d.files["c:\\elsewhere\\x.bat"] = "x";
             d.folders["c:\\gpo\\machine\\microsoft\\windows nt\\secedit\\deeper"] = DirState::Link;
             d.links["c:\\gpo\\machine\\microsoft\\windows nt\\secedit\\deeper"] = "c:\\elsewhere";
         },
         "  link machine\\microsoft\\windows nt\\secedit\\deeper"},
        {"the folder itself a link",
         [](MemoryFiles& d) {
             // Everything of c:\gpo moved to c:\real.
             std::map<std::string, std::string> files;
             // "c:\gpo" is 6 characters long, so c:\gpo\gpt.ini becomes c:\real\gpt.ini and c:\gpo
             // itself c:\real. The maps are built anew because the keys of a std::map cannot be
             // changed in place.
             for (const auto& f : d.files) files["c:\\real" + f.first.substr(6)] = f.second;
             d.files = files;
             std::map<std::string, DirState> folders;
             for (const auto& f : d.folders) folders["c:\\real" + f.first.substr(6)] = f.second;
             d.folders = folders;
             d.folders["c:\\gpo"] = DirState::Link;
             d.links["c:\\gpo"] = "c:\\real";
         },
         "  link (the folder itself)"},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        ASSERT_EQ(0, f.Run(ExportArgs({1, 4, 10})).code);
        c.plant(f.disk);
        const Result r = f.Run({"show-gpo", "C:\\gpo"});
        EXPECT_EQ(1, r.code) << c.what << "\n" << r.out << r.err;
        EXPECT_NE(std::string::npos, r.out.find(std::string(c.named) + kLink + "\n")) << c.what << "\n" << r.out;
        // Read through the link, as the client reads it.
        EXPECT_NE(std::string::npos, r.out.find("[DoReport] REG_DWORD 0x00000000 (0)")) << c.what << "\n" << r.out;
        // Each name exists only behind one of the links, so finding it would mean that the listing
        // had followed the link.
        for (const char* hidden : {"scripts", "evil.bat", "x.bat"}) {
            EXPECT_EQ(std::string::npos, r.out.find(hidden)) << c.what << ": listed below the link\n" << r.out;
        }
        EXPECT_EQ(0u, r.err.find("quietlynx-cli: C:\\gpo holds more than quietlynx writes")) << c.what << r.err;
    }
}

TEST(GpoCommand, ShowGpoDecodesAndEscapesNamesFromThePolicyFiles) {
    GpoFixture f;
    ASSERT_EQ(0, f.Run(ExportArgs({1})).code);
    // The value name holds the byte C4, which is Ä in code page 1252, and a line feed. The output
    // must show the UTF-8 pair C3 84 and a written-out \n, and the carriage return in the data as
    // \r with the final NUL dropped. Odd names alone do not make the folder foreign, so the exit
    // code stays 0.
    f.disk.files["c:\\gpo\\user\\registry.pol"] =
        WriteRegistryPol({Set("Software\\X", "\xC4\nb", ql::kRegSz, {'x', '\r', 0})});
    const Result r = f.Run({"show-gpo", "C:\\gpo"});
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos,
              r.out.find("  set HKEY_CURRENT_USER\\Software\\X [\xC3\x84\\nb] REG_SZ \"x\\r\"\n"))
        << r.out;
}

TEST(GpoCommand, ATemplateWithALineContinuationIsRefusedWithTheLine) {
    GpoFixture f;
    ASSERT_EQ(0, f.Run(ExportArgs({10})).code);
    const std::string head = "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n";
    f.disk.files[LowerAscii(std::string("C:\\gpo\\") + kTemplateFile)] =
        std::string("\xFF\xFE", 2) +
        Utf16From1252(head + "[Service General Setting]\r\n\"wuauserv\",4,\\\r\n\"D:(A;;GA;;;WD)\"\r\n");
    const Result r = f.Run({"show-gpo", "C:\\gpo"});
    EXPECT_EQ(2, r.code);
    EXPECT_NE(std::string::npos, r.err.find("GptTmpl.inf: line 7: \"\"wuauserv\",4,\\\" continues on the next line"))
        << r.err;
    EXPECT_EQ("", r.out);
}

// Lines SetupAPI reads otherwise than the words show-gpo would print: the
// key before a service, a comment where the name seemed to go on.
TEST(GpoCommand, ATemplateLineTheSystemReadsOtherwiseIsRefusedWithTheLine) {
    // In an INF file a semicolon starts a comment and percent signs enclose a string to be
    // replaced, so the system would not take these names literally. The messages put the whole
    // line in quotes, which doubles the quotes of lines that have their own.
    const struct {
        const char* line;
        const char* err;
    } cases[] = {
        {"wuauserv=SharedAccess,4,\"\"", "line 7: \"wuauserv=SharedAccess,4,\"\"\" has a key (wuauserv=) before the service"},
        {"wscsvc;,4,\"\"", "line 7: \"wscsvc;,4,\"\"\" is not name,start type,security descriptor"},
        {"\"%11%\",4,\"\"", "line 7: \"\"%11%\",4,\"\"\" holds a %"},
    };
    for (const auto& c : cases) {
        GpoFixture f;
        ASSERT_EQ(0, f.Run(ExportArgs({10})).code);
        const std::string head = "[Unicode]\r\nUnicode=yes\r\n[Version]\r\nsignature=\"$CHICAGO$\"\r\nRevision=1\r\n";
        // The template is UTF-16 with its byte order mark in front, as the export's own reader
        // expects it, so that only the service line can be the cause of the refusal.
        f.disk.files[LowerAscii(std::string("C:\\gpo\\") + kTemplateFile)] =
            std::string("\xFF\xFE", 2) + Utf16From1252(head + "[Service General Setting]\r\n" + c.line + "\r\n");
        const Result r = f.Run({"show-gpo", "C:\\gpo"});
        EXPECT_EQ(2, r.code) << c.line;
        EXPECT_NE(std::string::npos, r.err.find(std::string("GptTmpl.inf: ") + c.err)) << r.err;
        EXPECT_EQ("", r.out) << c.line;
    }
}

// A failed export takes away what it made, so that the same command can run
// again without --force; what was there before stays.
TEST(GpoCommand, AFailedExportRemovesWhatItMade) {
    // The failure is placed at the machine policy file, at the template and at gpt.ini, which is
    // written last. In the last case all the other files are already there and have to be removed
    // again.
    for (const char* failing : {kMachinePolFile, kTemplateFile, kGptIniFile}) {
        GpoFixture f;
        f.disk.failWriteOf = LowerAscii(std::string("C:\\gpo\\") + failing);
        const Result r = f.Run(ExportArgs({1, 4, 10}));
        EXPECT_EQ(2, r.code) << failing;
        // The folders must go as well, C:\gpo itself included, since the export created them all.
        // The maps are checked directly because File would add entries to them.
        EXPECT_TRUE(f.disk.files.empty()) << failing;
        EXPECT_TRUE(f.disk.folders.empty()) << failing;
        EXPECT_EQ(0, f.disk.held) << failing;
        // With the fault gone the same command, still without --force, must succeed; a leftover
        // file would have it refused.
        f.disk.failWriteOf.clear();
        const Result again = f.Run(ExportArgs({1, 4, 10}));
        EXPECT_EQ(0, again.code) << failing << again.err;
    }
    // Now the folder and one file were there before the export. Only the new files and subfolders
    // may go, which leaves mine.txt and the single entry for C:\gpo.
    GpoFixture f;
    f.disk.folders["c:\\gpo"] = DirState::Empty;
    f.disk.files["c:\\gpo\\mine.txt"] = "kept";
    f.disk.failWriteOf = LowerAscii(std::string("C:\\gpo\\") + kGptIniFile);
    EXPECT_EQ(2, f.Run(ExportArgs({1}, true)).code);
    EXPECT_EQ((std::map<std::string, std::string>{{"c:\\gpo\\mine.txt", "kept"}}), f.disk.files);
    EXPECT_EQ(1u, f.disk.folders.size());
}

// On random systems the files read back to exactly what was built, and every
// call apply makes shows in the summary once: carried, left out or no change.
TEST(GpoCommand, RandomSystemsRoundTrip) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        GpoFixture f;
        // The seed decides the system, so a failure can be repeated from the seed that each
        // message prints.
        qltest::PrepareRandom(f.mem, seed);
        const std::vector<TweakId> ids = qltest::AcceptedIds();
        const Result r = f.Run(ExportArgs(ids));
        ASSERT_EQ(0, r.code) << seed << r.err;
        GpoRead read;
        std::string error;
        ASSERT_TRUE(ReadGpoFolder(f.disk, "C:\\gpo", &read, &error)) << seed << error;
        // Run a second time after the export, on the same platform. It can only match what was
        // written because the export changed nothing.
        const ql::ChangeRecord record = DesiredStateRun(ids, f.env.platform);
        const GpoContent built = BuildGpo(ids, record, true, CatalogTexts(f.env.labels));
        EXPECT_EQ(built.machine, read.machine) << seed;
        EXPECT_EQ(built.user, read.user) << seed;
        EXPECT_EQ(built.services, read.services) << seed;
        // listed adds up the three lists of every id, and counted is the number of recorded calls.
        // A wait is a pause and no change, so it has no place in the summary and is not counted. A
        // call dropped from the summary or listed twice would make the totals differ.
        std::size_t listed = 0, counted = 0;
        for (const GpoIdSummary& s : built.ids) listed += s.carried.size() + s.leftOut.size() + s.nothing.size();
        for (const ql::RecordedChange& c : record.changes) counted += c.kind != ql::ChangeKind::Wait;
        EXPECT_EQ(counted, listed) << seed;
    }
}

}  // namespace
