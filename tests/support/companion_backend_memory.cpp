// The native side: the in-memory backends, and the C library's files in a
// folder below the system's temporary one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "platform/memory/memory_companion.h"
#include "platform/memory/memory_registry.h"
#include "tests/support/backend.h"
#include "tests/support/companion_backend.h"
#include "tests/support/service_fixture.h"

namespace qltest {

namespace {

struct MemoryFilesSubject : FilesSubject {
    ql::IFiles& Files() override { return files; }
    std::string In(const std::string& name) override { return "C:\\scratch\\" + name; }
    std::string Elsewhere(const std::string& name) override { return "C:\\elsewhere\\" + name; }
    bool LinkFolder(const std::string& path, const std::string& target) override {
        files.links[path] = target;
        return true;
    }
    bool LinkFile(const std::string& path, const std::string& target) override { return LinkFolder(path, target); }
    bool SecondName(const std::string& path, const std::string& target) override {
        if (!files.files.count(target)) return false;
        files.files[path] = files.files[target];
        files.names[path] = files.names[target] = 2;
        return true;
    }
    bool GiveAway(const std::string& path) override {
        files.owners[path] = "S-1-5-21-1004336348-1177238915-682003330-1005";
        return true;
    }
    ql::MemoryFiles files;
};

std::string NewFolder() {
    char pattern[] = "/tmp/ql_files_XXXXXX";
    return mkdtemp(pattern) ? pattern : "";
}

std::string Slashed(std::string name) {
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    return name;
}

struct StdioFilesSubject : FilesSubject {
    StdioFilesSubject() : dir(NewFolder()), other(NewFolder()) {}
    ~StdioFilesSubject() override {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
        if (!other.empty()) std::filesystem::remove_all(other, ignored);
    }
    ql::IFiles& Files() override { return files; }
    std::string In(const std::string& name) override { return dir + "/" + Slashed(name); }
    std::string Elsewhere(const std::string& name) override { return other + "/" + Slashed(name); }
    bool LinkFolder(const std::string& path, const std::string& target) override {
        return ::symlink(target.c_str(), path.c_str()) == 0;
    }
    bool LinkFile(const std::string& path, const std::string& target) override { return LinkFolder(path, target); }
    bool SecondName(const std::string& path, const std::string& target) override {
        return ::link(target.c_str(), path.c_str()) == 0;
    }
    // Only root may give a file away.
    bool GiveAway(const std::string& path) override { return ::chown(path.c_str(), 4321, 4321) == 0; }
    ql::StdioFiles files;
    std::string dir, other;
};

struct MemoryGpoSubject : GpoSubject {
    MemoryGpoSubject() { files.folders[ql::MemoryGpoFiles::Lower(Dir())] = ql::DirState::Empty; }
    ql::IGpoFiles& Files() override { return files; }
    std::string Dir() override { return "C:\\Scratch\\Gpo"; }
    bool MakeLink(const std::string& path, const std::string& target) override {
        files.folders[ql::MemoryGpoFiles::Lower(path)] = ql::DirState::Link;
        files.links[ql::MemoryGpoFiles::Lower(path)] = ql::MemoryGpoFiles::Lower(target);
        return true;
    }
    ql::MemoryGpoFiles files;
};

struct MemoryKeySubject : KeySubject {
    ql::IBackupKey& Key() override { return key; }
    bool HasPermissions() override { return false; }
    bool OnlyAdministratorsMayReadOrChange() override { return false; }
    ql::MemoryBackupKey key;
};

struct MemoryRecordsSubject : RecordsSubject {
    ql::IRecordsFolder& Records() override { return records; }
    bool Write(const std::string& name, const std::string& bytes) override {
        files[name] = bytes;
        return records.made;
    }
    bool OpenToUsers(const std::string& name) override {
        const char* why = "its permissions let others than SYSTEM and the Administrators change it";
        if (name.empty()) {
            records.refusal = why;
        } else {
            records.fileRefusals[name] = why;
        }
        return true;
    }
    bool ReplaceByLink() override {
        records.refusal = "it is a link";
        return true;
    }
    bool HasPermissions() override { return false; }
    bool MadeForAdministratorsOnly() override { return false; }
    ql::MemoryRecordsFolder records;
    std::map<std::string, std::string> files;
};

}  // namespace

std::vector<FilesBackend> FilesBackends() {
    return {
        {"memory", [] { return std::unique_ptr<FilesSubject>(new MemoryFilesSubject); }},
        {"stdio", [] { return std::unique_ptr<FilesSubject>(new StdioFilesSubject); }},
    };
}

std::unique_ptr<GpoSubject> NewGpoSubject() { return std::unique_ptr<GpoSubject>(new MemoryGpoSubject); }

ql::IProbe& ContractProbe() {
    static ql::MemoryProbe probe(dynamic_cast<ql::MemoryRegistry&>(ContractRegistry()), ContractMemoryServices());
    return probe;
}

std::unique_ptr<KeySubject> NewKeySubject() { return std::unique_ptr<KeySubject>(new MemoryKeySubject); }

std::unique_ptr<RecordsSubject> NewRecordsSubject() { return std::unique_ptr<RecordsSubject>(new MemoryRecordsSubject); }

}  // namespace qltest
