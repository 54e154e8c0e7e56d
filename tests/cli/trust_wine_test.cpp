// What someone without administrator rights can write does not steer
// quietlynx-cli run as administrator, under Wine against the prefix's real
// registry: only a backup this computer's key signed is undone (a file
// written by someone else, or the program's own file changed afterwards, is
// refused with nothing changed); the key itself only administrators and
// SYSTEM can read; a backup larger than undo reads is refused before any
// change; an option where a file name should be is no file name; JSON stays
// strict and text output cannot be forged or best-fitted into quotes.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "cli/formats/backup_auth.h"
#include "cli/formats/backup_format.h"
#include "engine/catalog.h"
#include "platform/win32/admin_only.h"
#include "tests/cli/wine_process.h"
#include "tests/cli/wine_snapshot.h"
#include "tests/support/wine_unix.h"

namespace {

using namespace qltest;

const char kBackupKey[] = "SOFTWARE\\Quietlynx\\Backup";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";

std::string NoCr(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c != '\r') out += c;
    }
    return out;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// As a fresh XP has them: Messenger installed with its start entry, the
// Alexa extension key, error reporting on.
void Prepare() {
    using namespace xppath;
    for (const auto& [root, key] : {std::pair<ql::RegKey, const char*>{ql::kCurrentUser, kRun},
                                    {ql::kClassesRoot, kMessengerServer},
                                    {ql::kLocalMachine, kAlexa},
                                    {ql::kLocalMachine, kErrorReporting}}) {
        const std::vector<Fact> facts = FreshXpAt(root, key);
        ASSERT_FALSE(facts.empty()) << key;
        LayFacts(facts);
    }
}

std::string WithoutMac(const std::string& file) {
    const std::size_t at = file.rfind("\r\nmac ");
    return at == std::string::npos ? file : file.substr(0, at + 2);
}

// The end line made to fit again, as anyone who can write the file can.
std::string RefitEnd(const std::string& body) {
    const std::string lines = body.substr(0, body.rfind("\r\nend ") + 2);
    std::string lf;
    unsigned entries = 0;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t nl = lines.find("\r\n", at);
        const std::string line = lines.substr(at, nl - at);
        for (const char* kind : {"key ", "value ", "service "}) {
            if (line.compare(0, std::strlen(kind), kind) == 0) ++entries;
        }
        lf += line + "\n";
        at = nl + 2;
    }
    char end[40];
    std::snprintf(end, sizeof end, "end %u %08lx\r\n", entries, static_cast<unsigned long>(qlcli::Crc32(lf)));
    return lines + end;
}

std::string Utf16Hex(const std::string& ascii) {
    std::string out;
    char hex[8];
    for (char c : ascii) {
        std::snprintf(hex, sizeof hex, "%02x00", static_cast<unsigned char>(c));
        out += hex;
    }
    return out + "0000";
}

std::string BackupKeyBytes() {
    BYTE data[64] = {};
    DWORD size = sizeof data, type = 0;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kBackupKey, "Key", RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

// The body of a backup of tweak 14 with Messenger's start entry recorded as
// the attacker's command, its end line refitted: what undo would write back
// if it took the file.
void Forge(const std::string& body, std::string* forged) {
    *forged = body;
    const std::string recorded = "\"MSMSGS\" present 1 ";
    const std::size_t data = forged->find(recorded);
    ASSERT_NE(std::string::npos, data) << body;
    const std::size_t dataEnd = forged->find(' ', data + recorded.size());
    forged->replace(data + recorded.size(), dataEnd - data - recorded.size(), Utf16Hex("%COMSPEC% /c calc.exe"));
    *forged = RefitEnd(*forged);
    qlcli::Backup parsed;
    std::string error;
    ASSERT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(*forged, &parsed, &error)) << error;
}

TEST(TrustWine, OnlyTheProgramsOwnUntouchedBackupIsUndone) {
    PrefixGuard guard;
    Prepare();
    const PrefixSnap prepared = SnapPrefix();
    TempPath backup(".txt");
    const RunResult apply = RunCli({"apply", "--backup", backup.Get(), "14", "0"});
    ASSERT_EQ(0u, apply.code) << apply.out << apply.err;
    const PrefixSnap applied = SnapPrefix();
    const std::string genuine = ReadFileBytes(backup.Get());
    const std::string body = WithoutMac(genuine);
    const std::string macLine = genuine.substr(body.size());
    ASSERT_EQ(0u, macLine.find("mac hmac-sha256 ")) << genuine;
    std::string forged;
    ASSERT_NO_FATAL_FAILURE(Forge(body, &forged));
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"a new file by someone else", forged, "refused: it carries no authentication line"},
        {"the program's own file changed, its line kept", forged + macLine,
         "refused: its authentication does not match"},
        {"signed with a key not this computer's", qlcli::SignBackup(forged, std::string(32, '\x07')),
         "refused: its authentication does not match"},
    };
    for (const Case& c : cases) {
        for (const char* force : {"", "--force"}) {
            SCOPED_TRACE(std::string(c.what) + " " + force);
            TempPath bad(".txt");
            WriteFileBytes(bad.Get(), c.text);
            std::vector<std::string> args = {"undo"};
            if (*force) args.push_back(force);
            args.push_back(bad.Get());
            const RunResult r = RunCli(args);
            EXPECT_EQ(2u, r.code) << r.out << r.err;
            const std::string err = NoCr(r.err);
            EXPECT_NE(std::string::npos, err.find(c.reason)) << err;
            EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
            EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
        }
    }
    // The genuine file, as apply wrote it, is taken.
    const RunResult undo = RunCli({"undo", backup.Get()});
    EXPECT_EQ(0u, undo.code) << undo.out << undo.err;
    EXPECT_TRUE(prepared == SnapPrefix()) << Diff(prepared, SnapPrefix());
}

// The key is owned by the Administrators group, and its DACL, which
// inherits nothing, lets in SYSTEM and administrators alone. A key that
// others could read counts for nothing: undo refuses, and the next backup
// makes new bytes under the right permissions.
TEST(TrustWine, TheBackupKeyIsForAdministratorsAndSystemAlone) {
    PrefixGuard guard;
    Prepare();
    // Wine keeps a key's permissions only while its wineserver runs (the
    // registry files hold none): a key from an earlier run has Wine's
    // default ones, so this test starts without one.
    RemoveTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quietlynx");
    TempPath first(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", first.Get(), "4"}).code);
    const std::string key = BackupKeyBytes();
    ASSERT_EQ(32u, key.size());
    PSECURITY_DESCRIPTOR sd = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoA("MACHINE\\SOFTWARE\\Quietlynx\\Backup", SE_REGISTRY_KEY,
                                                   OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                                   nullptr, &dacl, nullptr, &sd));
    // Windows keeps the DACL's mark that it inherits nothing; Wine drops
    // the mark on keys. On both, no entry of it is inherited.
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
    ASSERT_NE(nullptr, dacl);
    EXPECT_EQ(2u, dacl->AceCount);
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&ace)));
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, ace->Header.AceType);
        EXPECT_EQ(0, ace->Header.AceFlags & INHERITED_ACE);
        const PSID sid = &ace->SidStart;
        EXPECT_TRUE(IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
    }
    EXPECT_TRUE(ql::OnlyAdministratorsHold(sd, KEY_QUERY_VALUE | KEY_SET_VALUE | GENERIC_READ | GENERIC_WRITE));
    LocalFree(sd);
    const PrefixSnap applied = SnapPrefix();

    // Users may read it now.
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KR;;;BU)",
                                                                     SDDL_REVISION_1, &open, nullptr));
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBackupKey, 0, WRITE_DAC, &h));
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, open));
    RegCloseKey(h);
    LocalFree(open);
    const RunResult refused = RunCli({"undo", first.Get()});
    EXPECT_EQ(2u, refused.code);
    EXPECT_NE(std::string::npos, NoCr(refused.err).find(
                                     "refused: its authentication cannot be checked: the backup key's permissions let "
                                     "others than administrators read or change it; nothing was changed\n"))
        << refused.err;
    EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
    TempPath second(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", second.Get(), "4"}).code);
    const std::string renewed = BackupKeyBytes();
    EXPECT_EQ(32u, renewed.size());
    EXPECT_NE(key, renewed) << "a key others could read was kept";
    // The file signed with the old key is no longer taken; the new one is.
    EXPECT_EQ(2u, RunCli({"undo", first.Get()}).code);
    EXPECT_EQ(0u, RunCli({"undo", second.Get()}).code);
}

// Renewing the key makes a new key: a handle someone opened while the old
// one's permissions let them in reaches only the deleted key, so it neither
// reads the new bytes nor puts its own, and a backup signed with bytes
// written through it is refused.
TEST(TrustWine, ARenewedBackupKeyIsANewKeyThatNoOldHandleReaches) {
    PrefixGuard guard;
    Prepare();
    RemoveTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quietlynx");
    TempPath first(".txt");
    ASSERT_EQ(0u, RunCli({"apply", "--backup", first.Get(), "4"}).code);
    // Users may read and change it for a while, and one of them opens it.
    PSECURITY_DESCRIPTOR open = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KA;;;BU)",
                                                                     SDDL_REVISION_1, &open, nullptr));
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBackupKey, 0, WRITE_DAC, &h));
    EXPECT_EQ(ERROR_SUCCESS, RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, open));
    RegCloseKey(h);
    LocalFree(open);
    HKEY held = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, kBackupKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &held));

    TempPath backup(".txt");
    const RunResult apply = RunCli({"apply", "--backup", backup.Get(), "14", "0"});
    ASSERT_EQ(0u, apply.code) << apply.out << apply.err;
    const PrefixSnap applied = SnapPrefix();
    const std::string renewed = BackupKeyBytes();
    ASSERT_EQ(32u, renewed.size());

    BYTE seen[64] = {};
    DWORD size = sizeof seen, type = 0;
    const LONG read = RegQueryValueExA(held, "Key", nullptr, &type, seen, &size);
    EXPECT_FALSE(read == ERROR_SUCCESS && std::string(reinterpret_cast<const char*>(seen), size) == renewed)
        << "the renewed key's bytes were read through a handle opened before";
    const std::string attacker(32, '\x41');
    const LONG write = RegSetValueExA(held, "Key", 0, REG_BINARY, reinterpret_cast<const BYTE*>(attacker.data()),
                                      static_cast<DWORD>(attacker.size()));
    RegCloseKey(held);
    EXPECT_EQ(renewed, BackupKeyBytes()) << "a write through a handle opened before the renewal (result " << write
                                         << ") reached the new key";

    std::string forged;
    ASSERT_NO_FATAL_FAILURE(Forge(WithoutMac(ReadFileBytes(backup.Get())), &forged));
    TempPath bad(".txt");
    WriteFileBytes(bad.Get(), qlcli::SignBackup(forged, attacker));
    const RunResult refused = RunCli({"undo", bad.Get()});
    EXPECT_EQ(2u, refused.code) << refused.out << refused.err;
    EXPECT_NE(std::string::npos, NoCr(refused.err).find("refused: its authentication does not match")) << refused.err;
    EXPECT_TRUE(applied == SnapPrefix()) << Diff(applied, SnapPrefix());
    EXPECT_EQ(0u, RunCli({"undo", backup.Get()}).code);
}

// The size limit is undo's, and apply checks it before anything changes.
TEST(TrustWine, ABackupLargerThanUndoReadsIsRefusedBeforeAnyChange) {
    PrefixGuard guard;
    Prepare();
    PutValue(HKEY_LOCAL_MACHINE, ql::catalog::kAlexaKey, "Big", REG_BINARY, std::vector<BYTE>(600 * 1024, 0x5a));
    const PrefixSnap before = SnapPrefix();
    TempPath backup(".txt");
    const RunResult r = RunCli({"apply", "--backup", backup.Get(), "0"});
    EXPECT_EQ(1u, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, NoCr(r.err).find("bytes, more than the 1024 KiB undo reads; no backup written, "
                                                  "nothing was changed\n"))
        << r.err;
    EXPECT_FALSE(FileExists(backup.Get()));
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
}

// The folder's DACL with Everyone allowed to change it: what Wine keeps of a
// grant to the Users group (the host's mode bits have no room for a group
// of Windows).
bool OpenToEveryone(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (GetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    EXPLICIT_ACCESSA ea = {};
    ea.grfAccessPermissions = FILE_GENERIC_WRITE | FILE_GENERIC_READ;
    ea.grfAccessMode = GRANT_ACCESS;
    ea.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    ea.Trustee.ptstrName = const_cast<char*>("EVERYONE");
    PACL wider = nullptr;
    bool done = false;
    if (SetEntriesInAclA(1, &ea, dacl, &wider) == ERROR_SUCCESS) {
        done = SetNamedSecurityInfoA(const_cast<char*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                     nullptr, nullptr, wider, nullptr) == ERROR_SUCCESS;
        LocalFree(wider);
    }
    LocalFree(sd);
    return done;
}

// A records folder that is a link or that others may change is not used:
// apply, restore and undo stop with the reason before any change, exit 2.
// The folders the test makes go again, so that the other tests start clean.
TEST(TrustWine, ARecordsFolderNotTheAdministratorsAloneStopsTheRun) {
    PrefixGuard guard;
    Prepare();
    const std::string folder = RecordsFolder();
    ASSERT_NE("", folder);
    ASSERT_EQ(0u, RunCli({"status", "4"}).code);
    // A changing run makes the folder, as a folder of its own.
    ASSERT_EQ(0u, RunCli({"restore", "4"}).code);
    const DWORD attrs = GetFileAttributesA(folder.c_str());
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attrs);
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY),
              attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    const PrefixSnap before = SnapPrefix();
    ASSERT_TRUE(OpenToEveryone(folder));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"apply", "4"}, {"restore", "4"},
                                                 {"undo", "nonexistent.txt"}}) {
        const RunResult r = RunCli(args);
        EXPECT_EQ(2u, r.code) << args[0] << r.out << r.err;
        EXPECT_EQ("quietlynx-cli: the records folder " + folder +
                      " is not used: its permissions let others than SYSTEM and the Administrators change it; "
                      "nothing was changed\n",
                  NoCr(r.err))
            << args[0];
        EXPECT_TRUE(before == SnapPrefix()) << args[0] << Diff(before, SnapPrefix());
    }
    RemoveRecords();
    ASSERT_FALSE(FileExists(folder));
    // A link to a folder anyone may write, in its place.
    TempPath elsewhere("");
    ASSERT_TRUE(CreateDirectoryA(elsewhere.Get().c_str(), nullptr));
    const bool linked = MakeHostLink(folder, elsewhere.Get());
    if (linked) {
        const RunResult r = RunCli({"apply", "4"});
        EXPECT_EQ(2u, r.code) << r.out << r.err;
        EXPECT_EQ("quietlynx-cli: the records folder " + folder + " is not used: it is a link; nothing was changed\n",
                  NoCr(r.err));
        EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
        EXPECT_TRUE(RemoveHostLink(folder));
    }
    RemoveDirectoryA(elsewhere.Get().c_str());
    EXPECT_TRUE(linked) << "no host link could be made";
    EXPECT_FALSE(FileExists(folder));
}

// An option where the value belongs is a forgotten value: no file or folder
// of that name is made, nothing changes.
TEST(TrustWine, AnOptionIsNoFileName) {
    PrefixGuard guard;
    Prepare();
    const PrefixSnap before = SnapPrefix();
    struct Case {
        std::vector<std::string> args;
        const char* made;
    };
    const Case cases[] = {
        {{"apply", "--backup", "--quiet", "1"}, "--quiet"},
        {{"export", "--gpo", "--force", "4"}, "--force"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunCli(c.args);
        EXPECT_EQ(2u, r.code) << r.err;
        EXPECT_NE(std::string::npos, NoCr(r.err).find(std::string("(write .\\") + c.made)) << r.err;
        EXPECT_FALSE(FileExists(c.made));
    }
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
}

// On a full disk the backup cannot be written whole: the file it created
// is removed again (it would block the name, and undo would refuse it),
// and nothing changes.
TEST(TrustWine, AFullDiskLeavesNoBackupFile) {
    char folder[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("QL_FULL_DISK", folder, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) GTEST_SKIP() << "no full disk given (QL_FULL_DISK, made by scripts/full-disk.sh)";
    // Wine shows the full disk's mount point as a reparse point, which no
    // backup is written through; a drive of its own is what a full disk is
    // on Windows too.
    std::string host(folder);
    if (host.compare(0, 2, "Z:") == 0) host = host.substr(2);
    const std::string dir = MapHostDrive(host);
    if (dir.empty()) GTEST_SKIP() << "no drive letter can be given to " << host;
    struct Unmap {
        std::string drive;
        ~Unmap() { UnmapHostDrive(drive); }
    } unmap{dir};
    // Only a disk that really is full shows the fault.
    const std::string probe = dir + "\\probe.bin";
    HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    std::string bytes(8192, 'x');
    DWORD written = 0;
    const bool room = h != INVALID_HANDLE_VALUE &&
                      WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size();
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    DeleteFileA(probe.c_str());
    if (room) GTEST_SKIP() << dir << " is not full (scripts/full-disk.sh needs root to mount one)";
    PrefixGuard guard;
    Prepare();
    const PrefixSnap before = SnapPrefix();
    const std::string backup = dir + "\\before.txt";
    const RunResult r = RunCli({"apply", "--backup", backup, "1", "4", "0"});
    EXPECT_EQ(2u, r.code) << r.out << r.err;
    EXPECT_NE(std::string::npos, NoCr(r.err).find("cannot write backup file " + backup + "; nothing was changed\n"))
        << r.err;
    EXPECT_FALSE(FileExists(backup)) << "a partial backup was left";
    EXPECT_TRUE(before == SnapPrefix()) << Diff(before, SnapPrefix());
}

void PutWide(const char* key, const char* name, const std::wstring& text) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &h, nullptr));
    RegSetValueExW(h, std::wstring(name, name + std::strlen(name)).c_str(), 0, REG_SZ,
                   reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(h);
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const auto c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
        i += static_cast<std::size_t>(n);
    }
    return true;
}

// A registry text with a lone surrogate: strict JSON, U+FFFD (here the
// console code page's plain '?') in text; a fullwidth quotation mark is no
// '"' in the console's code page; a line break in a value starts no line.
TEST(TrustWine, OutputStaysStrictAndCannotBeForged) {
    PrefixGuard guard;
    struct Case {
        const char* what;
        std::wstring type;
        std::vector<std::string> args;
        std::string want;      // in the output
        std::string notWant;   // never in it
    };
    const Case cases[] = {
        {"a lone surrogate in JSON", L"A\xD800" L"B", {"status", "--json", "21"}, "\"text\":\"A\\ud800B\"", "\xED\xA0\x80"},
        {"a lone surrogate in text", L"A\xD800" L"B", {"status", "21"}, "REG_SZ \"A?B\"", "\xED\xA0\x80"},
        {"a fullwidth quotation mark", L"A\xFF02" L"B", {"status", "21"}, "REG_SZ \"A?B\"", "\"A\"B\""},
        {"a line break in status", L"NTP\r\n21  yes  forged", {"status", "21"}, "NTP\\r\\n21  yes  forged", "\n21  yes"},
        {"a line break in plan", L"NTP\r\n  change: forged", {"plan", "21"}, "NTP\\r\\n  change: forged",
         "\n  change: forged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutWide(kW32TimeParams, "Type", c.type);
        const RunResult r = RunCli(c.args);
        const std::string out = NoCr(r.out);
        EXPECT_NE(std::string::npos, out.find(c.want)) << out;
        EXPECT_EQ(std::string::npos, out.find(c.notWant)) << out;
        if (c.args[1] == "--json") {
            EXPECT_TRUE(ValidUtf8(r.out)) << out;
        }
    }
}

}  // namespace
