#include "cli/run_records.h"

#include <algorithm>
#include <vector>

namespace qlcli {

const char kRecordsLog[] = "quietlynx-log.jsonl";
const char kRecapCall[] = "recap: ";

namespace {

const char kBackupPrefix[] = "backup-";
const char kBackupSuffix[] = ".txt";
constexpr int kRunsPerSecond = 999;

// "20270103-100000" from "2027-01-03T10:00:00Z"; empty for any other form.
std::string SecondOf(const std::string& time) {
    if (time.size() != 20 || time[4] != '-' || time[7] != '-' || time[10] != 'T' || time[13] != ':' ||
        time[16] != ':' || time[19] != 'Z') {
        return std::string();
    }
    return time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "-" + time.substr(11, 2) + time.substr(14, 2) +
           time.substr(17, 2);
}

// A run's id of a backup's name, for ordering: "20270103-100000" and the
// number; false for a name of another form.
bool RunOfName(const std::string& name, std::string* second, int* n) {
    const std::size_t prefix = sizeof kBackupPrefix - 1, suffix = sizeof kBackupSuffix - 1;
    if (name.size() < prefix + 17 + suffix || name.compare(0, prefix, kBackupPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kBackupSuffix) != 0) {
        return false;
    }
    const std::string run = name.substr(prefix, name.size() - prefix - suffix);
    if (run.size() < 17 || run[15] != '-') return false;
    *second = run.substr(0, 15);
    *n = 0;
    for (std::size_t i = 16; i < run.size(); ++i) {
        if (run[i] < '0' || run[i] > '9' || i > 19) return false;
        *n = *n * 10 + (run[i] - '0');
    }
    return true;
}

}  // namespace

namespace {

// The string member name of a line the log wrote, unescaped; false where
// the line has none (or null).
bool Member(const std::string& line, const char* name, std::string* out) {
    const std::string key = std::string("\"") + name + "\":\"";
    const std::size_t at = line.find(key);
    if (at == std::string::npos) return false;
    out->clear();
    for (std::size_t i = at + key.size(); i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return true;
        if (c == '\\' && i + 1 < line.size()) {
            const char e = line[++i];
            if (e == 'n') *out += '\n';
            else if (e == 'r') *out += '\r';
            else if (e == 't') *out += '\t';
            else if (e == 'u' && i + 4 < line.size()) {
                *out += "\\u" + line.substr(i + 1, 4);  // shown as written
                i += 4;
            } else *out += e;
        } else {
            *out += c;
        }
    }
    return false;
}

// The numbers of "ids":[1,4].
std::vector<std::string> IdsOf(const std::string& line) {
    std::vector<std::string> ids;
    const std::size_t at = line.find("\"ids\":[");
    if (at == std::string::npos) return ids;
    std::string id;
    for (std::size_t i = at + 7; i < line.size() && line[i] != ']'; ++i) {
        if (line[i] >= '0' && line[i] <= '9') {
            id += line[i];
        } else if (!id.empty()) {
            ids.push_back(id);
            id.clear();
        }
    }
    if (!id.empty()) ids.push_back(id);
    return ids;
}

}  // namespace

std::vector<RunSummary> Runs(const std::string& log) {
    std::vector<RunSummary> runs;
    std::vector<std::vector<std::string>> ids;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        std::string run;
        if (!Member(line, "run", &run) || !IsRunId(run)) continue;
        std::size_t i = 0;
        while (i < runs.size() && runs[i].run != run) ++i;
        if (i == runs.size()) {
            RunSummary r;
            r.run = run;
            Member(line, "time", &r.time);
            Member(line, "command", &r.command);
            runs.push_back(r);
            ids.emplace_back();
        }
        std::string call;
        if (Member(line, "call", &call) && call.compare(0, sizeof kRecapCall - 1, kRecapCall) == 0) {
            runs[i].recap = call.substr(sizeof kRecapCall - 1);
            runs[i].recapIds.clear();
            for (const std::string& id : IdsOf(line)) runs[i].recapIds.push_back(std::stoi(id));
        }
        for (const std::string& id : IdsOf(line)) {
            if (std::find(ids[i].begin(), ids[i].end(), id) == ids[i].end()) ids[i].push_back(id);
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        for (const std::string& id : ids[i]) runs[i].ids += (runs[i].ids.empty() ? "" : " ") + id;
    }
    return runs;
}

std::map<int, ReEnabled> LastApplied(const std::vector<RunSummary>& runs) {
    std::map<int, ReEnabled> last;
    for (const RunSummary& r : runs) {
        for (int id : r.recapIds) {
            if (r.command == "apply") {
                last[id] = ReEnabled{r.run, r.time};
            } else {
                last.erase(id);
            }
        }
    }
    return last;
}

std::string BackupNameOf(const std::string& run) { return kBackupPrefix + run + kBackupSuffix; }

bool IsRunId(const std::string& text) {
    if (text.size() < 17 || text.size() > 20 || text[8] != '-' || text[15] != '-' || text[16] == '0') return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 8 && i != 15 && (text[i] < '0' || text[i] > '9')) return false;
    }
    return true;
}

std::string NewestRun(ql::IRecordsFolder& folder) {
    std::pair<std::string, int> newest;
    std::string run;
    for (const std::string& name : folder.Names()) {
        std::pair<std::string, int> at;
        if (!RunOfName(name, &at.first, &at.second) || at <= newest) continue;
        newest = at;
        run = at.first + "-" + std::to_string(at.second);
    }
    return run;
}

std::string InRecords(const std::string& path, const std::string& name) {
    // The folder's own separator: a backslash on Windows, a slash for the
    // native tests' folder.
    const char separator = path.find('\\') != std::string::npos ? '\\' : '/';
    return path + separator + name;
}

RunRecords::RunRecords(ql::IRecordsFolder& folder, std::string path, IFiles& files, std::string command,
                       std::function<Identity()> identity, std::string backup)
    : m_folder(folder), m_path(std::move(path)), m_files(files), m_command(std::move(command)),
      m_identity(std::move(identity)), m_backup(std::move(backup)) {}

bool RunRecords::BeforeChange(std::string* why) {
    if (m_log) return true;
    if (m_failed) {
        *why = m_why;
        return false;
    }
    m_failed = true;
    const std::string second = SecondOf(m_identity().time);
    if (second.empty()) {
        *why = m_why = "the time of the run cannot be read";
        return false;
    }
    const std::string logRefusal = m_folder.FileRefusal(kRecordsLog);
    if (!logRefusal.empty()) {
        *why = m_why = "the log " + In(kRecordsLog) + " is not used: " + logRefusal;
        return false;
    }
    // The first number of the second with no backup of its name yet.
    for (int n = 1; n <= kRunsPerSecond && m_run.empty(); ++n) {
        const std::string run = second + "-" + std::to_string(n);
        const std::string name = BackupNameOf(run);
        if (!m_folder.FileRefusal(name).empty()) continue;
        std::string refusal;
        switch (m_files.CreateNew(In(name), m_backup, &refusal)) {
            case ql::FileResult::Ok: m_run = run; break;
            case ql::FileResult::Exists: break;
            default:
                *why = m_why = "the backup " + In(name) + " cannot be written" +
                               (refusal.empty() ? std::string() : ": " + refusal);
                return false;
        }
    }
    if (m_run.empty()) {
        *why = m_why = "no run id is free for " + second;
        return false;
    }
    std::string refusal;
    std::unique_ptr<IAppendFile> file = m_files.OpenAppend(In(kRecordsLog), &refusal);
    if (!file) {
        m_files.Remove(In(BackupNameOf(m_run)));
        *why = m_why = "the log " + In(kRecordsLog) + " cannot be opened for appending" +
                       (refusal.empty() ? std::string() : ": " + refusal);
        m_run.clear();
        return false;
    }
    m_log.reset(new AuditLog(std::move(file), m_command, m_identity, m_run));
    m_failed = false;
    return true;
}

std::string RunRecords::In(const std::string& name) const { return InRecords(m_path, name); }

void RunRecords::Prune() {
    std::vector<std::pair<std::pair<std::string, int>, std::string>> backups;
    for (const std::string& name : m_folder.Names()) {
        std::string second;
        int n = 0;
        if (RunOfName(name, &second, &n)) backups.push_back({{second, n}, name});
    }
    if (backups.size() <= static_cast<std::size_t>(kKeptRuns)) return;
    std::sort(backups.begin(), backups.end());
    for (std::size_t i = 0; i + kKeptRuns < backups.size(); ++i) {
        // Only a file that is the administrators' own is removed.
        if (m_folder.FileRefusal(backups[i].second).empty()) m_files.Remove(In(backups[i].second));
    }
}

}  // namespace qlcli
