// The native side: the in-memory backends, and the C library's files in a
// folder below the system's temporary one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
    ql::MemoryFiles files;
};

struct StdioFilesSubject : FilesSubject {
    StdioFilesSubject() {
        char pattern[] = "/tmp/ql_files_XXXXXX";
        dir = mkdtemp(pattern) ? pattern : "";
    }
    ~StdioFilesSubject() override {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    ql::IFiles& Files() override { return files; }
    std::string In(const std::string& name) override { return dir + "/" + name; }
    ql::StdioFiles files;
    std::string dir;
};

struct MemoryGpoSubject : GpoSubject {
    MemoryGpoSubject() { files.folders[ql::MemoryGpoFiles::Lower(Dir())] = ql::DirState::Empty; }
    ql::IGpoFiles& Files() override { return files; }
    std::string Dir() override { return "C:\\Scratch\\Gpo"; }
    bool MakeLink(const std::string& path, const std::string&) override {
        files.folders[ql::MemoryGpoFiles::Lower(path)] = ql::DirState::Link;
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

}  // namespace qltest
