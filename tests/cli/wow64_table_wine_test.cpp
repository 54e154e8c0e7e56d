// Every registry tweak on 64-bit Windows, against the same tweak on Windows
// XP. One table over all ids names each place the tweak changes and the
// view in which Windows (or the program that reads it) reads it there. Run in
// the 32-bit XP prefix, the test records what applying and restoring each id
// leaves in its places; run in the 64-bit prefix (label wow64, after the XP
// run, as scripts/test.sh does), it checks per id that:
// - quietlynx.exe leaves in the view that is read exactly what XP holds
//   after the same apply (the same values, types and bytes), and the other
//   view as it was, which holds a 32-bit copy already "in effect" as any
//   32-bit program may have left it;
// - check and plan see the id as still to do before, and check and status
//   as in effect after;
// - the companion's restore leaves what XP holds after its restore;
// - apply with a backup, then undo, puts back every byte in both views;
// - the companion's .reg export, imported with the system's own (64-bit)
//   regedit, leaves what apply leaves.
// Each failure names the id, the place, the view and the step.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/wine_process.h"
#include "tests/cli/wine_snapshot.h"
#include "tests/engine/fresh_xp.h"

#ifndef QL_PROGRAM_PATH
#error "QL_PROGRAM_PATH must name the built quietlynx.exe"
#endif
#ifndef QL_XP_RECORD
#error "QL_XP_RECORD must name the file the XP run records into"
#endif

namespace {

using namespace qltest;

// Who reads a place on 64-bit Windows, so in which view it must be changed.
enum class Reads {
    Shared,  // HKCU, HKU and HKLM\SYSTEM are not redirected: one key for both
    Bits64,  // a part of 64-bit Windows: the 64-bit view only
    Both,    // a 32-bit and a 64-bit program, each in its own view
};

struct Place {
    HKEY root;
    const char* key;
    Reads reads;
    // The values compared; none: the whole key with everything below it
    // (keys the test makes itself; the others hold Wine's own values too).
    std::vector<const char*> values;
};

const char kAlexaParent[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kWebcheck[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck";
const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kInetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kMemory[] = "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kOutlook[] = "Software\\Microsoft\\Outlook Express";
const char kGpo[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects";
const char kOfficeUser[] = "Software\\Policies\\Microsoft\\Office";
const char kOfficeDefault[] = ".DEFAULT\\Software\\Policies\\Microsoft\\Office";
const char kMessengerServer[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}";

struct Row {
    int id;
    std::vector<Place> places;
};

// Internet Explorer comes as a 32-bit and a 64-bit browser, each loading
// the extensions of its own view. Error reporting, Explorer's notification
// area and Outlook Express are 64-bit Windows' own.
const Row kRows[] = {
    {0, {{HKEY_LOCAL_MACHINE, kAlexaParent, Reads::Both, {}}}},
    {1, {{HKEY_CURRENT_USER, kPrefs, Reads::Shared, {}}}},
    {2, {{HKEY_CURRENT_USER, kPrefs, Reads::Shared, {}}}},
    {3, {{HKEY_CURRENT_USER, kPrefs, Reads::Shared, {}}}},
    {4, {{HKEY_LOCAL_MACHINE, kErrorReporting, Reads::Bits64, {}}}},
    {5, {{HKEY_LOCAL_MACHINE, kErrorReporting, Reads::Bits64, {}}}},
    {6, {{HKEY_CURRENT_USER, kWebcheck, Reads::Shared, {}}}},
    {7, {{HKEY_CURRENT_USER, kIeMain, Reads::Shared, {"NoUpdateCheck"}}}},
    {8, {{HKEY_CURRENT_USER, kInetSettings, Reads::Shared, {"EnableNegotiate"}}}},
    {14, {{HKEY_CURRENT_USER, kRun, Reads::Shared, {"MSMSGS"}}}},
    {19, {{HKEY_LOCAL_MACHINE, kTerminalServer, Reads::Shared, {"fAllowToGetHelp"}}}},
    {21, {{HKEY_LOCAL_MACHINE, kW32TimeParams, Reads::Shared, {"Type"}}}},
    {22, {{HKEY_LOCAL_MACHINE, kAdvanced, Reads::Bits64, {"EnableBalloonTips"}}}},
    {23, {{HKEY_LOCAL_MACHINE, kMemory, Reads::Shared, {"ClearPageFileAtShutdown"}}}},
    {24, {{HKEY_LOCAL_MACHINE, kOutlook, Reads::Bits64, {}}}},
    {26, {{HKEY_CURRENT_USER, kGpo, Reads::Shared, {}}}},
    {27, {{HKEY_CURRENT_USER, kOfficeUser, Reads::Shared, {}}, {HKEY_USERS, kOfficeDefault, Reads::Shared, {}}}},
};

bool Wow64() { return PrefixViews().size() == 2; }

// The views in which a place is read; {0} in the XP prefix.
std::vector<REGSAM> ReadViews(Reads reads) {
    if (!Wow64()) return {0};
    if (reads == Reads::Both) return {KEY_WOW64_64KEY, KEY_WOW64_32KEY};
    return {KEY_WOW64_64KEY};
}
// The view that nothing reads for a place: its changes would be for nobody.
bool Unread(Reads reads, REGSAM view) { return Wow64() && reads == Reads::Bits64 && view == KEY_WOW64_32KEY; }

std::string Hex(const std::vector<BYTE>& data) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (BYTE b : data) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s.empty() ? "-" : s;
}

// A place's compared part as one line of text, the same in both prefixes
// for the same registry content.
void Text(const KeySnap& k, const std::string& where, std::string* out) {
    if (!k.exists) {
        *out += where + " absent;";
        return;
    }
    *out += where + " {";
    for (const auto& [lower, v] : k.values) *out += "[" + lower + "]=" + std::to_string(v.type) + ":" + Hex(v.data) + ";";
    for (const auto& [lower, s] : k.subkeys) Text(s, "\\" + lower, out);
    *out += "}";
}

std::string PlaceText(const Place& p, REGSAM view) {
    const KeySnap k = Snap(p.root, p.key, view);
    if (p.values.empty()) {
        std::string s;
        Text(k, "", &s);
        return s;
    }
    std::string s = k.exists ? "" : "key absent;";
    for (const char* name : p.values) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        auto it = k.values.find(lower);
        s += "[" + lower + "]=" + (it == k.values.end() ? "absent" : std::to_string(it->second.type) + ":" + Hex(it->second.data)) + ";";
    }
    return s;
}

// What a step leaves in the places of a row, in the view(s) that are read.
struct Seen {
    std::size_t place;  // index into the row's places
    REGSAM view;
    std::string text;
};
std::vector<Seen> ReadState(const Row& r) {
    std::vector<Seen> out;
    for (std::size_t i = 0; i < r.places.size(); ++i) {
        for (REGSAM view : ReadViews(r.places[i].reads)) out.push_back({i, view, PlaceText(r.places[i], view)});
    }
    return out;
}
// And in the views nothing reads.
std::vector<std::string> UnreadState(const Row& r) {
    std::vector<std::string> out;
    for (const Place& p : r.places) {
        for (REGSAM view : PrefixViews()) {
            if (Unread(p.reads, view)) out.push_back(PlaceText(p, view));
        }
    }
    return out;
}

// A system as Windows XP leaves it for these tweaks, every one not yet in
// effect: the engine tests' fresh XP, with Office XP and Messenger installed
// (32-bit programs, so in the 32-bit view), each fact in the view it is read
// in, after the trees the tweaks write below were cleared in every view;
// then values of their own where the tweaks write and a fresh XP has none.
// In the view nothing reads, a copy of the places of the 64-bit components
// as a 32-bit program may have left it, with the tweaks in effect there and
// a value of its own.
void Prepare() {
    const std::vector<REGSAM>& views = PrefixViews();
    for (REGSAM v : views) {
        RemoveTree(HKEY_LOCAL_MACHINE, kAlexaParent, v);
        RemoveTree(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\PCHealth", v);
        RemoveTree(HKEY_LOCAL_MACHINE, kAdvanced, v);
        RemoveTree(HKEY_LOCAL_MACHINE, kOutlook, v);
        RemoveTree(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Office", v);
        RemoveTree(HKEY_CLASSES_ROOT, kMessengerServer, v);
    }
    RemoveTree(HKEY_CURRENT_USER, "Software\\Microsoft\\MediaPlayer");
    RemoveTree(HKEY_CURRENT_USER, kWebcheck);
    RemoveTree(HKEY_CURRENT_USER, kGpo);
    RemoveTree(HKEY_CURRENT_USER, kOfficeUser);
    RemoveTree(HKEY_USERS, kOfficeDefault);

    for (const Fact& f : FreshXpRegistry()) {
        // Windows' folder is the prefix's own.
        if (!(f.root == ql::kLocalMachine && f.key == xppath::kWindowsNt)) LayFact(f);
    }
    for (const char* name : {"SilentAcquisition", "SendUserGUID", "UpgradeCodecPrompt"}) {
        PutValue(HKEY_CURRENT_USER, kPrefs, name, REG_BINARY, {1});
    }
    PutDword(HKEY_CURRENT_USER, kWebcheck, "NoScheduledUpdates", 0);
    PutDword(HKEY_CURRENT_USER, kIeMain, "NoUpdateCheck", 0);
    PutDword(HKEY_LOCAL_MACHINE, kAdvanced, "EnableBalloonTips", 1, ReadViews(Reads::Bits64)[0]);

    if (Wow64()) {
        const REGSAM other = KEY_WOW64_32KEY;
        PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "DoReport", 0, other);
        PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "ShowUI", 0, other);
        PutDword(HKEY_LOCAL_MACHINE, kErrorReporting, "OwnOf32BitCopy", 32, other);
        PutDword(HKEY_LOCAL_MACHINE, kAdvanced, "EnableBalloonTips", 0, other);
        PutDword(HKEY_LOCAL_MACHINE, kAdvanced, "OwnOf32BitCopy", 32, other);
        PutDword(HKEY_LOCAL_MACHINE, kOutlook, "Hide Messenger", 2, other);
        PutDword(HKEY_LOCAL_MACHINE, kOutlook, "OwnOf32BitCopy", 32, other);
    }
}

// --- the XP record: "id step place-index text" lines ---

using Record = std::map<std::string, std::string>;

// The build's host path, as Wine's Z: drive holds it.
std::string WinePath(std::string p) {
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p) {
        if (c == '/') c = '\\';
    }
    return p;
}

std::string RecordKey(int id, const char* step, std::size_t i) {
    return std::to_string(id) + " " + step + " " + std::to_string(i);
}

Record ReadRecord() {
    Record r;
    std::FILE* f = std::fopen(WinePath(QL_XP_RECORD).c_str(), "rb");
    if (!f) return r;
    std::string all;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) all.append(buffer, n);
    std::fclose(f);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t nl = all.find('\n', start);
        const std::string line = all.substr(start, nl - start);
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) r[line.substr(0, tab)] = line.substr(tab + 1);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return r;
}

void WriteRecord(const Record& r) {
    std::FILE* f = std::fopen(WinePath(QL_XP_RECORD).c_str(), "wb");
    ASSERT_NE(f, nullptr) << QL_XP_RECORD;
    for (const auto& [key, text] : r) std::fprintf(f, "%s\t%s\n", key.c_str(), text.c_str());
    std::fclose(f);
}

// In the XP prefix: notes what the step left. In the 64-bit prefix: checks
// it against the note, place by place and view by view.
void Compare(Record* record, const Row& r, const char* step, const std::vector<Seen>& now) {
    for (const Seen& seen : now) {
        const std::string key = RecordKey(r.id, step, seen.place);
        if (!Wow64()) {
            (*record)[key] = seen.text;
            continue;
        }
        auto it = record->find(key);
        ASSERT_NE(it, record->end()) << "id " << r.id << ": no XP record of \"" << step << "\" in " << QL_XP_RECORD
                                     << " (run this test in the 32-bit prefix first)";
        EXPECT_EQ(it->second, seen.text) << "id " << r.id << ", " << step << ": " << r.places[seen.place].key
                                         << " in the " << ViewName(seen.view) << " differs from what Windows XP holds";
    }
}

std::string Ids(int id) { return std::to_string(id); }

RunResult RunProgram(int id) {
    return RunCommand("\"" + WinePath(QL_PROGRAM_PATH) + "\" " + Ids(id));
}

// The "in effect" column of status for one id.
std::string InEffect(const std::string& out, int id) {
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t nl = out.find('\n', start);
        const std::string line = out.substr(start, nl - start);
        if (line.size() > 4 && line[1] >= '0' && line[1] <= '9' && std::stoi(line.substr(0, 2)) == id) {
            return line.substr(4, line.find(' ', 4) - 4);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return "";
}

WORD MachineOf(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    unsigned char head[1024] = {};
    const std::size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    const std::size_t pe = n >= 0x40 ? (head[0x3c] | head[0x3d] << 8) : n;
    if (pe + 6 > n || head[pe] != 'P' || head[pe + 1] != 'E') return 0;
    return static_cast<WORD>(head[pe + 4] | head[pe + 5] << 8);
}

class Wow64Table : public ::testing::Test {
protected:
    PrefixGuard m_guard;
};

TEST_F(Wow64Table, EveryRegistryTweakChangesTheViewThatIsReadAsOnWindowsXp) {
    // A record from an earlier XP run must not outlive a run that fails.
    if (!Wow64()) std::remove(WinePath(QL_XP_RECORD).c_str());
    Record record = Wow64() ? ReadRecord() : Record();
    if (Wow64()) {
        ASSERT_FALSE(record.empty()) << "no XP record in " << QL_XP_RECORD << " (run this test in the 32-bit prefix first)";
    }
    // The import is the 64-bit regedit's where there are two views (read
    // with the redirection off, as ImportWithRegedit starts it).
    {
        NoFileRedirection off;
        EXPECT_EQ(Wow64() ? 0x8664 : 0x014c, MachineOf(SystemRegedit())) << SystemRegedit();
    }
    Prepare();
    const PrefixSnap prepared = SnapPrefix();
    for (const Row& r : kRows) {
        SCOPED_TRACE("id " + Ids(r.id) + (Wow64() ? ", 64-bit prefix" : ", XP prefix"));
        RestorePrefix(prepared);
        const std::vector<std::string> unread = UnreadState(r);

        // Before: still to do where it is read, whatever the unread copy says.
        const RunResult checkBefore = RunCli({"check", Ids(r.id)});
        EXPECT_EQ(3u, checkBefore.code) << checkBefore.out << checkBefore.err;
        const RunResult plan = RunCli({"plan", Ids(r.id)});
        EXPECT_EQ(3u, plan.code) << plan.out << plan.err;
        EXPECT_NE(std::string::npos, plan.out.find("change:")) << plan.out;

        // Apply with the program itself.
        const RunResult applied = RunProgram(r.id);
        EXPECT_EQ(0u, applied.code) << applied.err;
        Compare(&record, r, "apply", ReadState(r));
        EXPECT_EQ(unread, UnreadState(r)) << "apply changed the view nothing reads";
        const RunResult checkAfter = RunCli({"check", Ids(r.id)});
        EXPECT_EQ(0u, checkAfter.code) << checkAfter.out << checkAfter.err;
        EXPECT_EQ("yes", InEffect(RunCli({"status", Ids(r.id)}).out, r.id));
        const PrefixSnap byApply = SnapPrefix();

        // Restore with the companion.
        const RunResult restored = RunCli({"restore", Ids(r.id)});
        EXPECT_EQ(0u, restored.code) << restored.out << restored.err;
        Compare(&record, r, "restore", ReadState(r));
        EXPECT_EQ(unread, UnreadState(r)) << "restore changed the view nothing reads";

        // Backup, apply, undo: every byte of both views back.
        RestorePrefix(prepared);
        {
            TempPath backup(".txt");
            const RunResult withBackup = RunCli({"apply", "--backup", backup.Get(), Ids(r.id)});
            EXPECT_EQ(0u, withBackup.code) << withBackup.out << withBackup.err;
            EXPECT_TRUE(byApply == SnapPrefix()) << "the companion's apply is not the program's\n"
                                                << Diff(byApply, SnapPrefix());
            const RunResult undo = RunCli({"undo", backup.Get()});
            EXPECT_EQ(0u, undo.code) << undo.out << undo.err;
            EXPECT_TRUE(prepared == SnapPrefix()) << "undo\n" << Diff(prepared, SnapPrefix()) << undo.out;
        }

        // The registry file, imported with the system's regedit (the 64-bit
        // one in the 64-bit prefix), leaves what apply leaves.
        RestorePrefix(prepared);
        const RunResult exported = RunCli({"export", "--here", Ids(r.id)});
        ASSERT_EQ(0u, exported.code) << exported.err;
        TempPath reg(".reg");
        WriteFileBytes(reg.Get(), exported.out);
        const RunResult import = ImportWithRegedit(reg.Get());
        EXPECT_EQ(0u, import.code) << import.out << import.err;
        EXPECT_TRUE(byApply == SnapPrefix()) << "the imported file\n" << Diff(byApply, SnapPrefix()) << exported.out;
    }
    if (!Wow64()) WriteRecord(record);
}

}  // namespace
