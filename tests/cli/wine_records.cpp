/*
 * Checks the records that each run of the program leaves behind, a signed backup file and lines
 * appended to a log, against registry and service snapshots taken around the run. RecordsBook
 * keeps the contents of the records folder as the last step left them, and each step compares the
 * folder with that and then moves the baseline on. ExpectRun finds the one new backup, checks its
 * entries and the new log lines against the snapshots, and adds the line that the history command
 * should print. Steps must therefore be reported in the order they ran, one call per run, or the
 * next comparison sees the changes of two runs together.
 */
#include "tests/cli/wine_records.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/names.h"
#include "cli/formats/backup_auth.h"
#include "cli/formats/backup_format.h"
#include "cli/formats/place_state_text.h"
#include "cli/formats/reg_text.h"
#include "cli/run_records.h"
#include "tests/cli/json_reader.h"
#include "tests/cli/wine_process.h"

namespace qltest {

namespace {

// Maps each file name to its full bytes and skips subfolders. A folder that does not exist gives
// an empty map, the same as an empty folder, so the first run may create it.
std::map<std::string, std::string> FilesNow() {
    std::map<std::string, std::string> files;
    const std::string folder = RecordsFolder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            files[found.cFileName] = ReadFileBytes(folder + "\\" + found.cFileName);
        }
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return files;
}

// Returns the key whatever its registry type. A missing value, or one longer than the 64-byte
// buffer, gives an empty string.
std::string BackupKeyBytes() {
    BYTE data[64] = {};
    DWORD size = sizeof data, type = 0;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quietlynx\\Backup", "Key", RRF_RT_ANY, &type, data, &size) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    // On success the call sets size to the length without the terminator, so the string holds the
    // name alone.
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

// The SID lies in the same buffer, behind the TOKEN_USER that points to it, so it must be turned
// into text while the buffer lives. The text is allocated by the system and has to go back through
// LocalFree.
std::string UserSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::string();
    BYTE buffer[256];
    DWORD size = 0;
    std::string sid;
    char* text = nullptr;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text)) {
        sid = text;
        LocalFree(text);
    }
    CloseHandle(token);
    return sid;
}

// "20270103-100000" of "2027-01-03T10:00:00Z".
std::string SecondOf(const std::string& time) {
    // The fields are cut at fixed positions, from the year down to the second, so that comparing
    // two results as strings compares the times.
    if (time.size() != 20 || time[10] != 'T' || time[19] != 'Z') return "(not a time: " + time + ")";
    return time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "-" + time.substr(11, 2) + time.substr(14, 2) +
           time.substr(17, 2);
}

// A place as the test names it: root, key and value in lower case, the
// view left out (a key of the user's shows in both views of 64-bit Windows).
std::string PlaceName(const std::string& root, const std::string& key, const std::string* value) {
    return ql::LowerAscii(root + "\\" + key) + (value ? " [" + ql::LowerAscii(*value) + "]" : std::string());
}

// Every key and value that differs between the two trees, by PlaceName.
void ChangedBelow(const std::string& where, const KeySnap& a, const KeySnap& b, std::set<std::string>* out) {
    // The key itself counts only when it appears or disappears; its values and subkeys are
    // compared in either case. A new key k with values a and b gives three places: k, k [a] and k
    // [b].
    if (a.exists != b.exists) out->insert(where);
    std::set<std::string> names;
    for (const auto& v : a.values) names.insert(v.first);
    for (const auto& v : b.values) names.insert(v.first);
    for (const std::string& n : names) {
        const auto x = a.values.find(n), y = b.values.find(n);
        // The first test catches a value present on one side only. The second looks at the
        // contents, and by then a value found in x is known to be in y too, so both iterators can
        // be followed.
        if ((x == a.values.end()) != (y == b.values.end()) || (x != a.values.end() && !(x->second == y->second))) {
            out->insert(where + " [" + n + "]");
        }
    }
    names.clear();
    for (const auto& k : a.subkeys) names.insert(k.first);
    for (const auto& k : b.subkeys) names.insert(k.first);
    // Stands in for a subkey that one side lacks, so that the recursion still reports each value
    // and subkey below a key that was added or removed as a whole.
    const KeySnap none;
    for (const std::string& n : names) {
        const auto x = a.subkeys.find(n), y = b.subkeys.find(n);
        ChangedBelow(where + "\\" + n, x == a.subkeys.end() ? none : x->second, y == b.subkeys.end() ? none : y->second,
                     out);
    }
}

// The snapshot holds the views of an area side by side: with two views, area 3 is at indexes 6 and
// 7. Both views add to one set under the same name, so a key that shows the same change in both is
// reported once.
std::set<std::string> ChangedPlaces(const PrefixSnap& a, const PrefixSnap& b) {
    std::set<std::string> out;
    const std::size_t views = PrefixViews().size();
    for (std::size_t i = 0; i < Areas().size(); ++i) {
        const Area& area = Areas()[i];
        const std::string where =
            ql::LowerAscii(std::string(qlcli::RootName(reinterpret_cast<ql::RegKey>(area.root))) + "\\" + area.path);
        for (std::size_t v = 0; v < views; ++v) ChangedBelow(where, a.keys[i * views + v], b.keys[i * views + v], &out);
    }
    return out;
}

// The bytes of a value as the wide registry calls hold them (the snapshot
// reads texts through the ANSI calls).
std::vector<std::uint8_t> WideBytes(const ValueSnap& v) {
    if (v.type != REG_SZ && v.type != REG_EXPAND_SZ && v.type != REG_MULTI_SZ) return v.data;
    std::vector<std::uint8_t> out;
    if (v.data.empty()) return out;
    // The explicit length makes the conversion include the terminators stored in the value. They
    // stay in the result, as they do in the data of the wide calls.
    const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(v.data.data()),
                                      static_cast<int>(v.data.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(v.data.data()), static_cast<int>(v.data.size()),
                        &w[0], n);
    for (wchar_t c : w) {
        // Low byte first, as Windows keeps UTF-16: the letter A becomes 41 00.
        out.push_back(static_cast<std::uint8_t>(c & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// The state of a registry place in a prefix snapshot; view as a backup or a
// log line names it (0: the companion's own, a 32-bit program's).
ql::PlaceState StateIn(const PrefixSnap& s, HKEY root, REGSAM view, const std::string& key, const std::string* value) {
    const Area* area = AreaOf(root, key);
    // A place outside the guard's areas is in no snapshot: unreadable, and
    // no run's record matches it.
    if (!area) return ql::PlaceState::Unreadable(-1);
    const std::vector<REGSAM>& views = PrefixViews();
    // With a single view the requested one does not matter. With more, 0 means the 32-bit view,
    // because that is what a 32-bit program gets without asking.
    const REGSAM asked = views.size() == 1 ? views[0] : view == 0 ? KEY_WOW64_32KEY : view;
    const std::size_t v = static_cast<std::size_t>(std::find(views.begin(), views.end(), asked) - views.begin());
    // The subtraction needs area to point into the array that Areas() returns, not to a copy.
    const std::size_t a = static_cast<std::size_t>(area - Areas().data());
    const KeySnap* k = &s.keys[a * views.size() + (v < views.size() ? v : 0)];
    // The part of the key below the area's own path, without the separator: for an area path of 8
    // characters, Software\A\B gives A\B. A key equal to the area path gives an empty string, and
    // the walk below stays at the area's root.
    const std::string below = key.size() > area->path.size() ? key.substr(area->path.size() + 1) : std::string();
    // The snapshot is looked up by lower-case names, since registry names ignore case while the
    // backup and the log may spell them in mixed case.
    for (const std::string& part : ql::SplitKeyPath(below)) {
        const auto it = k->subkeys.find(ql::LowerAscii(part));
        if (it == k->subkeys.end()) return ql::PlaceState::Absent();
        k = &it->second;
    }
    // A value asked for in a key that does not exist is absent in the same way as a value missing
    // from an existing key.
    if (!k->exists) return ql::PlaceState::Absent();
    if (!value) return ql::PlaceState::KeyPresent();
    const auto it = k->values.find(ql::LowerAscii(*value));
    if (it == k->values.end()) return ql::PlaceState::Absent();
    return ql::PlaceState::ValueOf(it->second.type, WideBytes(it->second));
}

// Gives the state that the snapshot holds for a backup entry, so that the backup's own claim can
// be compared with it. A service that is not among the two watched ones comes back as unreadable.
ql::PlaceState EntryIn(const PrefixSnap& s, const qlcli::BackupEntry& e) {
    if (e.kind == qlcli::EntryKind::Service) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (ql::LowerAscii(e.name) == ql::LowerAscii(kServices[i])) return ql::PlaceState::StartTypeOf(s.services[i].startType);
        }
        return ql::PlaceState::Unreadable(-1);
    }
    // The entry's root carries its view with it; the snapshot lookup needs the two apart.
    const HKEY root = reinterpret_cast<HKEY>(ql::PlainRoot(e.root));
    const REGSAM view = static_cast<REGSAM>(ql::ViewOf(e.root));
    return StateIn(s, root, view, e.path, e.kind == qlcli::EntryKind::Value ? &e.name : nullptr);
}

// Must name a registry place in the same form as PlaceName does for a log line, because ExpectRun
// looks the logged places up among these names.
std::string EntryName(const qlcli::BackupEntry& e) {
    if (e.kind == qlcli::EntryKind::Service) return "service " + ql::LowerAscii(e.name);
    return PlaceName(qlcli::RootName(e.root), e.path, e.kind == qlcli::EntryKind::Value ? &e.name : nullptr);
}

std::string IdsText(const std::vector<int>& ids) {
    std::string s;
    for (int id : ids) s += (s.empty() ? "" : " ") + std::to_string(id);
    return s;
}

// A log line's place, in the snapshot: its root, view and key as fields (a
// key of the 32-bit view the log names by its Wow6432Node path, which no
// snapshot has: the tables' ids write none).
ql::PlaceState LineIn(const PrefixSnap& s, const Json& line) {
    ql::RegKey root = 0;
    if (!qlcli::RootFromName(line["root"].text, &root)) return ql::PlaceState::Unreadable(-1);
    // A null view is passed on as 0, the program's own; the text 64 selects the 64-bit view and
    // other text the 32-bit one.
    const REGSAM view = line["view"].IsNull() ? 0 : line["view"].text == "64" ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
    return StateIn(s, reinterpret_cast<HKEY>(root), view, line["key"].text,
                   line["value"].IsNull() ? nullptr : &line["value"].text);
}

}  // namespace

// Files that are already in the folder become the baseline, so they are not taken for the work of
// the first run.
RecordsBook::RecordsBook() : m_files(FilesNow()) {}

void RecordsBook::ExpectNoRun(const std::string& step) {
    const std::map<std::string, std::string> now = FilesNow();
    EXPECT_TRUE(now == m_files) << step << ": the records folder changed";
    // The baseline moves on even after a failure, so that one unexpected change is reported at
    // this step and not again at the next.
    m_files = now;
}

// Returns the run's id, or an empty string when there is not exactly one new backup. The two
// snapshots must be taken right around the run: a change made by something else between them would
// show up as a place without a log line.
std::string RecordsBook::ExpectRun(const std::string& step, const std::string& command, const std::vector<int>& ids,
                                   const std::string& recap, const PrefixSnap& before, const PrefixSnap& after) {
    const std::map<std::string, std::string> now = FilesNow();
    std::vector<std::string> added;
    for (const auto& f : now) {
        const auto old = m_files.find(f.first);
        if (old == m_files.end()) {
            added.push_back(f.first);
        } else if (f.first == qlcli::kRecordsLog) {
            // The log may only grow, so its old contents must be the beginning of the new. Other
            // files must stay as they were, byte for byte.
            EXPECT_EQ(0u, f.second.compare(0, old->second.size(), old->second)) << step << ": the log was rewritten";
        } else {
            EXPECT_EQ(old->second, f.second) << step << ": " << f.first << " was rewritten";
        }
    }
    for (const auto& f : m_files) EXPECT_TRUE(now.count(f.first)) << step << ": " << f.first << " went away";
    // Has to be read before the next line replaces the baseline; its length later marks where this
    // run's lines begin.
    const std::string oldLog = m_files.count(qlcli::kRecordsLog) ? m_files.at(qlcli::kRecordsLog) : std::string();
    m_files = now;
    // The run that creates the log adds it as a new file too; without it, what remains should be
    // the backup alone.
    added.erase(std::remove(added.begin(), added.end(), std::string(qlcli::kRecordsLog)), added.end());
    if (added.size() != 1u) {
        ADD_FAILURE() << step << ": " << added.size() << " new backups";
        return std::string();
    }
    const std::string backupName = added[0];
    // Takes 7 characters off the front and 4 off the end: a name of 26 characters leaves an id of
    // 15. The next check builds the name again from the id, which shows that the right parts were
    // cut.
    const std::string run = backupName.substr(7, backupName.size() - 11);
    EXPECT_EQ(qlcli::BackupNameOf(run), backupName) << step;
    EXPECT_TRUE(qlcli::IsRunId(run)) << step << ": " << backupName;

    // The backup: this computer's signature, what the run was about to change.
    std::string body, why;
    // Also fills body, the text that is parsed below.
    EXPECT_TRUE(qlcli::CheckBackupMac(now.at(backupName), BackupKeyBytes(), &body, &why)) << step << ": " << why;
    qlcli::Backup backup;
    std::string error;
    EXPECT_EQ(qlcli::ParseError::None, qlcli::ParseBackup(body, &backup, &error)) << step << ": " << error;
    EXPECT_EQ(ComputerName(), backup.computer) << step;
    EXPECT_EQ(UserSid(), backup.user) << step;
    // The backup is dated no later than the run's id. An id that goes on after the second still
    // passes with an equal time, since a longer string with the same beginning compares as
    // greater.
    EXPECT_LE(SecondOf(backup.time), run) << step;
    EXPECT_EQ(std::vector<TweakId>(ids.begin(), ids.end()), backup.ids) << step;
    std::set<std::string> entries;
    for (const qlcli::BackupEntry& e : backup.entries) {
        const std::string name = EntryName(e);
        entries.insert(name);
        // The states are compared as text, so a failure shows both in readable form. The snapshots
        // are read by the test itself and do not depend on what the program recorded.
        EXPECT_EQ(qlcli::StateText(EntryIn(before, e)), qlcli::StateText(e.before)) << step << ": " << name << " before";
        EXPECT_EQ(qlcli::StateText(EntryIn(after, e)), qlcli::StateText(e.after)) << step << ": " << name << " after";
    }

    // The log: the run's lines appended, one per changing call, then the recap.
    const std::string chunk = m_files[qlcli::kRecordsLog].substr(std::min(oldLog.size(), m_files[qlcli::kRecordsLog].size()));
    EXPECT_TRUE(chunk.size() >= 2 && chunk.compare(chunk.size() - 2, 2, "\r\n") == 0) << step << ": " << chunk;
    std::vector<Json> lines;
    for (std::size_t start = 0; start < chunk.size();) {
        std::size_t end = chunk.find("\r\n", start);
        if (end == std::string::npos) end = chunk.size();
        Json j;
        EXPECT_TRUE(ParseJson(chunk.substr(start, end - start), &j, &error))
            << step << ": " << error << "\n" << chunk.substr(start, end - start);
        lines.push_back(j);
        start = end + 2;
    }
    if (lines.empty()) {
        ADD_FAILURE() << step << ": no log line";
        return run;
    }
    const Json recapLine = lines.back();
    // The recap describes the run as a whole and names no place, so it is taken off before the
    // checks that look each line up in the snapshots.
    lines.pop_back();
    EXPECT_EQ(qlcli::kRecapCall + recap, recapLine["call"].text) << step;
    EXPECT_EQ(ids, recapLine["ids"].Ints()) << step;
    std::set<std::string> logged;
    for (const Json& j : lines) {
        const std::string what = step + ": " + j["call"].text;
        EXPECT_EQ(run, j["run"].text) << what;
        EXPECT_EQ(backup.computer, j["computer"].text) << what;
        EXPECT_EQ(backup.user, j["user"].text) << what;
        EXPECT_EQ(command, j["command"].text) << what;
        // Only the first 15 characters of the id are a date and time. A line may be written in
        // that second or later, not before it.
        EXPECT_LE(run.substr(0, 15), SecondOf(j["time"].text)) << what;
        EXPECT_EQ(0, j["code"].number) << what;
        EXPECT_FALSE(j["refused"].boolean) << what;
        EXPECT_TRUE(!j["ids"].items.empty() && j["ids"].items[0].number == j["id"].number) << what;
        const std::string* value = j["value"].IsNull() ? nullptr : &j["value"].text;
        EXPECT_EQ(j["root"].text + "\\" + j["key"].text + (value ? " [" + *value + "]" : ""), j["place"].text) << what;
        if (PrefixViews().size() == 1) {
            EXPECT_TRUE(j["view"].IsNull()) << what;
        }
        EXPECT_EQ(qlcli::StateText(LineIn(before, j)), j["before"].text) << what;
        EXPECT_EQ(qlcli::StateText(LineIn(after, j)), j["after"].text) << what;
        const std::string name = PlaceName(j["root"].text, j["key"].text, value);
        // The insertion fails when the place is already there, so a place logged twice in one run
        // is caught.
        EXPECT_TRUE(logged.insert(name).second) << what << ": a second line for the place";
        // This goes one way: each logged place needs a backup entry, but an entry without a log
        // line passes.
        EXPECT_TRUE(entries.count(name)) << what << ": not in the backup";
    }
    EXPECT_EQ(run, recapLine["run"].text) << step;
    // Every place that changed has its line, and nothing else has one.
    EXPECT_EQ(ChangedPlaces(before, after), logged) << step;

    // history names the ids in the order the run's lines first name them.
    std::vector<int> named;
    // The recap joins the lines for this loop only, so that ids without a line of their own come
    // last. Lines for 4 and then 22, with a recap of 22 4 5, give 4 22 5.
    lines.push_back(recapLine);
    for (const Json& j : lines) {
        for (int id : j["ids"].Ints()) {
            if (std::find(named.begin(), named.end(), id) == named.end()) named.push_back(id);
        }
    }
    lines.pop_back();
    // A run's time is that of its first change line, or of the recap when it changed nothing. The
    // recap must be off the list again by now, or the list would never be empty here.
    m_times[run] = lines.empty() ? recapLine["time"].text : lines.front()["time"].text;
    m_history.push_back(run + "  " + m_times[run] + "  " + command + "  " + IdsText(named) + "  " + recap + "  " +
                        backupName);
    return run;
}

// The output must match the collected lines byte for byte, in the order of the ExpectRun calls and
// each ended by CR LF. A run that ExpectRun did not take, or gave up on early, has no line here.
void RecordsBook::ExpectHistory(const std::string& step) const {
    const RunResult r = RunCli({"history"});
    EXPECT_EQ(0u, r.code) << step << ": " << r.err;
    std::string want;
    for (const std::string& line : m_history) want += line + "\r\n";
    EXPECT_EQ(want, r.out) << step;
}

// An id the book has not recorded gives an empty string.
std::string RecordsBook::TimeOf(const std::string& run) const {
    const auto it = m_times.find(run);
    return it == m_times.end() ? std::string() : it->second;
}

}  // namespace qltest
