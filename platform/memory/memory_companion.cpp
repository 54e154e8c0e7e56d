#include "platform/memory/memory_companion.h"

#include "base/error_codes.h"
#include "platform/owners.h"
#include "platform/services.h"

namespace ql {

long MemoryProbe::ServiceConfigError(const char* name) {
    ScHandleHolder manager(m_services, m_services.OpenManager(nullptr, nullptr, kScManagerAllAccess));
    if (!manager) return kErrorAccessDenied;
    ScHandleHolder service(m_services, m_services.OpenNamedService(manager.Get(), name, kServiceAllAccess));
    if (!service) return m_services.Find(name) ? kErrorAccessDenied : kErrorServiceDoesNotExist;
    return 0;
}

namespace {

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
    constexpr long kFileNotFound = 2;
    if (m_p.system.starts.size() != m_startsSeen) {
        m_startsSeen = m_p.system.starts.size();
        if (!m_p.system.startSucceeds) return kFileNotFound;
    }
    const auto& log = m_p.services.Log();
    if (log.empty()) return kErrorAccessDenied;
    const std::string& last = log.back();
    const std::string op = Word(last, 0);
    const MemoryServices::Service* s = m_p.services.Find(Word(last, 1));
    if (op == "open" && !s) return kErrorServiceDoesNotExist;
    if (op == "control" && s && !s->running) return kErrorServiceNotActive;
    if (op == "start" && s && s->running) return kErrorServiceAlreadyRunning;
    if (op == "start" && s && s->startType == kServiceDisabled) return kErrorServiceDisabled;
    return kErrorAccessDenied;
}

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
        for (int i = 0; i < 32; ++i) key += static_cast<char>(0x5a ^ (i * 37));
    }
    *out = key;
    return true;
}

FileResult MemoryFiles::ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) {
    const auto it = files.find(path);
    if (it == files.end()) return FileResult::Missing;
    if (it->second.size() > maxBytes) return FileResult::TooLarge;
    *out = it->second;
    return FileResult::Ok;
}

FileResult MemoryFiles::CreateNew(const std::string& path, const std::string& bytes) {
    if (files.count(path)) return FileResult::Exists;
    files[path] = bytes;
    return FileResult::Ok;
}

namespace {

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

std::unique_ptr<IAppendFile> MemoryFiles::OpenAppend(const std::string& path) {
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

DirState MemoryGpoFiles::Inspect(const std::string& dir) {
    const std::string d = Lower(dir);
    if (files.count(d)) return DirState::NotAFolder;
    const auto it = folders.find(d);
    if (it == folders.end()) return DirState::Missing;
    if (it->second == DirState::Link) return DirState::Link;
    for (const auto& f : files) {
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
    files[Lower(path)] = bytes;
    written.push_back(path);
    return true;
}

bool MemoryGpoFiles::ReadFile(const std::string& path, std::string* bytes, bool* missing) {
    const auto it = files.find(Lower(path));
    *missing = it == files.end();
    if (*missing) return false;
    *bytes = it->second;
    return true;
}

bool MemoryGpoFiles::RemoveFile(const std::string& path) { return files.erase(Lower(path)) == 1; }

bool MemoryGpoFiles::RemoveFolder(const std::string& dir) {
    if (held > 0) return false;  // as the system refuses a folder held open
    const std::string d = Lower(dir);
    if (Inspect(d) != DirState::Empty) return false;
    return folders.erase(d) == 1;
}

bool MemoryGpoFiles::List(const std::string& dir, std::vector<GpoEntry>* out) {
    out->clear();
    const std::string d = Lower(dir) + "\\";
    for (const auto& f : folders) {
        if (f.first.compare(0, d.size(), d) == 0) out->push_back({f.first.substr(d.size()), true});
    }
    for (const auto& f : files) {
        if (f.first.compare(0, d.size(), d) == 0) out->push_back({f.first.substr(d.size()), false});
    }
    return true;
}

}  // namespace ql
