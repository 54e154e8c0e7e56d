/*
 * Answers the companion's calls from maps, lists and flags that a test fills in beforehand and can
 * read back afterwards. The probe and the last-error object keep no outcome of their own: they
 * work out a Windows error code from the in-memory services, their log and the program starts. The
 * two file stores keep links beside files and swap a link's name for its target inside the path
 * before a lookup, whereas the checks made ahead of a write look for links and refuse them.
 */
#include "platform/memory/memory_companion.h"

#include <filesystem>

#include "base/error_codes.h"
#include "platform/owners.h"
#include "platform/services.h"

namespace ql {

long MemoryProbe::ServiceConfigError(const char* name) {
    ScHandleHolder manager(m_services, m_services.OpenManager(nullptr, nullptr, kScManagerAllAccess));
    if (!manager) return kErrorAccessDenied;
    ScHandleHolder service(m_services, m_services.OpenNamedService(manager.Get(), name, kServiceAllAccess));
    // A null handle does not say why the open failed, so the service list decides: a service found
    // there was refused, one not found is not installed.
    if (!service) return m_services.Find(name) ? kErrorAccessDenied : kErrorServiceDoesNotExist;
    return 0;
}

namespace {

// Counts words from 0 and gives an empty string when the line has too few. For the last word the
// inner find returns npos; npos less start is still larger than the rest, so substr runs to the
// end.
std::string Word(const std::string& line, int n) {
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = line.find(' ', start);
        if (start == std::string::npos) return std::string();
        ++start;
    }
    return line.substr(start, line.find(' ', start) - start);
}

}  // namespace

long MemoryLastError::operator()() {
    if (m_p.system.starts.size() != m_startsSeen) {
        // The new count is stored before the return, so one failed start is reported once and the
        // next call goes on to the service log.
        m_startsSeen = m_p.system.starts.size();
        if (!m_p.system.startSucceeds) return kErrorFileNotFound;
    }
    const auto& log = m_p.services.Log();
    if (log.empty()) return kErrorAccessDenied;
    const std::string& last = log.back();
    // A log line is read as an operation followed by a service name. Running is tested before
    // disabled, so a failed start of a running service whose start type is disabled gives "already
    // running".
    const std::string op = Word(last, 0);
    const MemoryServices::Service* s = m_p.services.Find(Word(last, 1));
    if (op == "open" && !s) return kErrorServiceDoesNotExist;
    if (op == "control" && s && !s->running) return kErrorServiceNotActive;
    if (op == "start" && s && s->running) return kErrorServiceAlreadyRunning;
    if (op == "start" && s && s->startType == kServiceDisabled) return kErrorServiceDisabled;
    return kErrorAccessDenied;
}

RecordsResult MemoryRecordsFolder::Open(std::string* out, std::string* why) {
    *out = path;
    if (!failure.empty()) {
        *why = failure;
        return RecordsResult::Failed;
    }
    // Set ahead of the refusal but after the failure: a refused folder does exist, so a later Find
    // repeats the refusal, while after a failure it still says the folder is not there.
    made = true;
    if (!refusal.empty()) {
        *why = refusal;
        return RecordsResult::Refused;
    }
    return RecordsResult::Ok;
}

RecordsResult MemoryRecordsFolder::Find(std::string* out, std::string* why) {
    if (!made) {
        *out = path;
        *why = "it is not there";
        return RecordsResult::Failed;
    }
    return Open(out, why);
}

std::string MemoryRecordsFolder::FileRefusal(const std::string& name) {
    if (!made) return "the records folder is not open";
    const auto it = fileRefusals.find(name);
    return it == fileRefusals.end() ? std::string() : it->second;
}

// With the error_code form a folder missing on the host gives an empty list instead of an
// exception. The order of the names is the host's and not to be relied on.
std::vector<std::string> MemoryRecordsFolder::Names() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    return names;
}

// Call this after the entry is pushed to calls, since size() - 1 is the index of the current call.
// Begin and End draw on the same list: with two answers, the third call has index 2 and gets
// answers[1] again.
RestorePointAnswer MemoryRestorePoint::Next() {
    const std::size_t made = calls.size() - 1;
    if (answers.empty()) {
        RestorePointAnswer a;
        a.made = true;
        a.sequence = 1;
        return a;
    }
    return answers[made < answers.size() ? made : answers.size() - 1];
}

RestorePointAnswer MemoryRestorePoint::Begin(const std::string& description) {
    calls.push_back({true, description, 0, false});
    return Next();
}

RestorePointAnswer MemoryRestorePoint::End(std::int64_t sequence, bool nothingChanged) {
    calls.push_back({false, std::string(), sequence, nothingChanged});
    return Next();
}

bool MemoryBackupKey::Get(bool create, std::string* out, std::string* why) {
    if (!refusal.empty()) {
        *why = refusal;
        return false;
    }
    if (key.empty()) {
        if (!create) {
            *why = "there is no backup key on this computer";
            return false;
        }
        ++made;
        // The bytes depend on nothing but i, so separate objects make the same key and runs can be
        // repeated.
        for (int i = 0; i < 32; ++i) key += static_cast<char>(0x5a ^ (i * 37));
    }
    *out = key;
    return true;
}

// Replaces the shortest leading part that is a link, then starts over, because the target may
// itself pass through links. With C:\a pointing to D:\b, C:\a\x.txt becomes D:\b\x.txt.
std::string MemoryFiles::Resolved(const std::string& path) const {
    std::string p = path;
    // Links that point at each other in a ring end where the system gives up.
    for (int hops = 0; hops < 32; ++hops) {
        bool followed = false;
        for (std::size_t end = p.find('\\'); !followed; end = p.find('\\', end + 1)) {
            const std::string part = p.substr(0, end);
            const auto link = links.find(part);
            if (link != links.end()) {
                p = link->second + (end == std::string::npos ? std::string() : p.substr(end));
                followed = true;
            }
            // The whole path has been tested by now. Leaving here matters, as npos + 1 would wrap
            // to 0 and restart the scan.
            if (end == std::string::npos) break;
        }
        if (!followed) break;
    }
    return p;
}

std::string MemoryFiles::Refusal(const std::string& path) const {
    // Looks at the folders above the last part; a link as the last part is passed on as a fact
    // below.
    for (std::size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
        if (links.count(path.substr(0, end))) return LinkOnPathRefusal(path.substr(0, end));
    }
    ExistingFile facts;
    facts.link = links.count(path) != 0;
    const auto n = names.find(path);
    if (n != names.end()) facts.names = n->second;
    const auto owner = owners.find(path);
    if (owner != owners.end() && owner->second != "S-1-5-18" && owner->second != "S-1-5-32-544") {
        facts.owner = FileOwner::Other;
        facts.ownerName = owner->second;
    }
    return RefusalOf(facts);
}

FileResult MemoryFiles::ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) {
    const auto it = files.find(Resolved(path));
    if (it == files.end()) return FileResult::Missing;
    if (it->second.size() > maxBytes) return FileResult::TooLarge;
    *out = it->second;
    return FileResult::Ok;
}

FileResult MemoryFiles::CreateNew(const std::string& path, const std::string& bytes, std::string* why) {
    // Tested first, so a link standing at the path itself gives Exists, and Refused is left for
    // what Refusal finds elsewhere. Here why is not touched.
    if (files.count(path) || links.count(path)) return FileResult::Exists;
    *why = Refusal(path);
    if (!why->empty()) return FileResult::Refused;
    files[path] = bytes;
    return FileResult::Ok;
}

namespace {

// Refers to the store, which must outlive it, and finds the file by name at each Append.
class MemoryAppend : public IAppendFile {
public:
    MemoryAppend(MemoryFiles& files, std::string path) : m_files(files), m_path(std::move(path)) {}
    bool Append(const std::string& bytes) override {
        m_files.files[m_path] += bytes;
        return true;
    }

private:
    MemoryFiles& m_files;
    std::string m_path;
};

}  // namespace

std::unique_ptr<IAppendFile> MemoryFiles::OpenAppend(const std::string& path, std::string* why) {
    *why = Refusal(path);
    if (!why->empty()) return nullptr;
    // emplace leaves existing contents alone, and a new file is there, empty, before the first
    // Append.
    files.emplace(path, std::string());
    return std::unique_ptr<IAppendFile>(new MemoryAppend(*this, path));
}

FileResult MemoryFiles::Remove(const std::string& path) {
    return files.erase(path) == 1 ? FileResult::Ok : FileResult::Failed;
}

std::string MemoryGpoFiles::Lower(const std::string& path) {
    std::string s = path;
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Calls about the entry itself, such as Inspect and RemoveFile, leave the last part unfollowed;
// ReadFile and List follow it. Targets are inserted as they stand, so they must already be lower
// case.
std::string MemoryGpoFiles::Through(const std::string& path, bool last) const {
    std::string p = Lower(path);
    for (int hops = 0; hops < 32; ++hops) {
        bool followed = false;
        for (std::size_t end = p.find('\\');; end = p.find('\\', end + 1)) {
            if (end == std::string::npos && !last) break;
            const auto link = links.find(p.substr(0, end));
            if (link != links.end()) {
                p = link->second + (end == std::string::npos ? std::string() : p.substr(end));
                followed = true;
                break;
            }
            if (end == std::string::npos) break;
        }
        if (!followed) break;
    }
    return p;
}

DirState MemoryGpoFiles::Inspect(const std::string& dir) {
    const std::string d = Through(dir, false);
    if (files.count(d)) return DirState::NotAFolder;
    const auto it = folders.find(d);
    if (it == folders.end()) return DirState::Missing;
    if (it->second == DirState::Link) return DirState::Link;
    for (const auto& f : files) {
        // The added backslash keeps a sibling out: c:\gpo2\x is not below c:\gpo.
        if (f.first.compare(0, d.size() + 1, d + "\\") == 0) return DirState::NotEmpty;
    }
    for (const auto& f : folders) {
        if (f.first.compare(0, d.size() + 1, d + "\\") == 0) return DirState::NotEmpty;
    }
    return DirState::Empty;
}

bool MemoryGpoFiles::HoldFolder(const std::string& dir, bool* created) {
    *created = false;
    const std::string d = Lower(dir);
    // Walks the path as named, not through Through, so that a link above the folder is seen and
    // refused instead of followed.
    for (std::size_t end = d.find('\\'); end != std::string::npos; end = d.find('\\', end + 1)) {
        const auto above = folders.find(d.substr(0, end));
        if (above != folders.end() && above->second == DirState::Link) return false;
    }
    const auto it = folders.find(d);
    if (it != folders.end()) {
        if (it->second == DirState::Link) return false;
        ++held;
        return true;
    }
    if (files.count(d)) return false;
    folders[d] = DirState::Empty;
    *created = true;
    ++held;
    return true;
}

bool MemoryGpoFiles::WriteFile(const std::string& path, const std::string& bytes) {
    if (failWrites || Lower(path) == failWriteOf) return false;
    files[Through(path, false)] = bytes;
    // Records successful writes, in the caller's own spelling and case.
    written.push_back(path);
    return true;
}

bool MemoryGpoFiles::ReadFile(const std::string& path, std::string* bytes, bool* missing) {
    const auto it = files.find(Through(path, true));
    *missing = it == files.end();
    if (*missing) return false;
    *bytes = it->second;
    return true;
}

bool MemoryGpoFiles::RemoveFile(const std::string& path) { return files.erase(Through(path, false)) == 1; }

bool MemoryGpoFiles::RemoveFolder(const std::string& dir) {
    // One count covers all holds, so a hold on another folder blocks this removal too, until
    // ReleaseFolders.
    if (held > 0) return false;  // as the system refuses a folder held open
    const std::string d = Through(dir, false);
    if (Inspect(d) != DirState::Empty) return false;
    return folders.erase(d) == 1;
}

bool MemoryGpoFiles::List(const std::string& dir, std::vector<GpoEntry>* out) {
    out->clear();
    const std::string d = Through(dir, true) + "\\";
    // Below a link there is nothing of this folder's; what the link points
    // to is elsewhere.
    const auto belowLink = [&](const std::string& path) {
        // Starts past the listed folder and stops before the last part, so a link is listed but
        // its contents are not: with c:\g\a a Link, c:\g\a\x is skipped.
        for (std::size_t end = path.find('\\', d.size()); end != std::string::npos; end = path.find('\\', end + 1)) {
            const auto f = folders.find(path.substr(0, end));
            if (f != folders.end() && f->second == DirState::Link) return true;
        }
        return false;
    };
    // The map's order puts a folder ahead of the folders inside it, since its path is a prefix of
    // theirs; files follow after all folders.
    for (const auto& f : folders) {
        if (f.first.compare(0, d.size(), d) != 0 || belowLink(f.first)) continue;
        out->push_back({f.first.substr(d.size()), true, f.second == DirState::Link});
    }
    for (const auto& f : files) {
        if (f.first.compare(0, d.size(), d) != 0 || belowLink(f.first)) continue;
        out->push_back({f.first.substr(d.size()), false});
    }
    return true;
}

}  // namespace ql
