// The companion's own seams in memory: its probe over the in-memory
// registry and services, a console that keeps what was written, a backup
// key, plain files and a Group Policy folder's files.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backup_key.h"
#include "platform/console.h"
#include "platform/file_io.h"
#include "platform/gpo_files.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_state_probe.h"
#include "platform/probe.h"
#include "platform/records_folder.h"
#include "platform/restore_point.h"

namespace ql {

class MemoryProbe : public IProbe {
public:
    MemoryProbe(MemoryRegistry& registry, MemoryServices& services)
        : m_services(services), m_state(&registry, &services) {}
    explicit MemoryProbe(MemoryPlatform& p) : MemoryProbe(p.registry, p.services) {}
    std::uint32_t ServiceState(const char* name) override { return m_state.ServiceState(name); }
    int SubkeyCount(RegKey root, const char* path) override { return m_state.SubkeyCount(root, path); }
    // 1060 for a service that is not installed, 5 when the manager or the
    // service refuses the engine's rights.
    long ServiceConfigError(const char* name) override;

private:
    MemoryServices& m_services;
    MemoryStateProbe m_state;
};

// What the system would give as the last error after the service or program
// call that just failed, worked out from the in-memory state and the last
// service call logged: a failed program start, a service that is not
// installed, not running, already running or disabled, else access denied.
class MemoryLastError {
public:
    explicit MemoryLastError(MemoryPlatform& p) : m_p(p), m_startsSeen(p.system.starts.size()) {}
    long operator()();
    // Program starts before now are not this call's.
    void Mark() { m_startsSeen = m_p.system.starts.size(); }

private:
    MemoryPlatform& m_p;
    std::size_t m_startsSeen;
};

// Keeps what was written; documents land in out as they are. failOut makes
// every write to standard output fail with that code, as a full disk does.
class MemoryConsole : public IConsole {
public:
    void Out(const std::string& text) override { Write(text); }
    void Err(const std::string& text) override { err += text; }
    void OutDocument(const std::string& text, Document) override { Write(text); }
    long OutFailure() const override { return m_failure; }
    void Reset() {
        out.clear();
        err.clear();
        m_failure = 0;
    }
    std::string out, err;
    long failOut = 0;

private:
    void Write(const std::string& text) {
        if (failOut != 0) m_failure = failOut;
        if (m_failure == 0) out += text;
    }
    long m_failure = 0;
};

// A backup key held in memory: made on first use as the real one is, or
// refused with a reason, as a test sets it.
class MemoryBackupKey : public IBackupKey {
public:
    bool Get(bool create, std::string* key, std::string* why) override;
    std::string key;      // empty: none made yet
    std::string refusal;  // when set, every Get fails with it
    int made = 0;         // how often a key was made
};

// The records folder as a test sets it: made on the first Open; what a user
// could have done to it or to a file in it stands as the refusal Windows
// gives for it.
class MemoryRecordsFolder : public IRecordsFolder {
public:
    RecordsResult Open(std::string* path, std::string* why) override;
    RecordsResult Find(std::string* path, std::string* why) override;
    std::string FileRefusal(const std::string& name) override;
    // The files below path on the host, where it is a folder there (the
    // native tests keep the records in a real one, written through the C
    // library's files).
    std::vector<std::string> Names() override;

    std::string path = "C:\\Documents and Settings\\All Users\\Application Data\\Quietlynx";
    bool made = false;
    // The common application data folder cannot be found or the folder made.
    std::string failure;
    // The folder was made a link, or others may change it: the reason.
    std::string refusal;
    std::map<std::string, std::string> fileRefusals;  // a file's name -> the reason
};

// System Restore as a test sets it: each call answered with the next of
// answers (the last one again when they run out), each recorded.
class MemoryRestorePoint : public IRestorePoint {
public:
    RestorePointAnswer Begin(const std::string& description) override;
    RestorePointAnswer End(std::int64_t sequence, bool nothingChanged) override;
    struct Call {
        bool begin;
        std::string description;  // Begin
        std::int64_t sequence;    // End
        bool nothingChanged;      // End
    };
    std::vector<Call> calls;
    std::vector<RestorePointAnswer> answers;  // empty: made, number 1

private:
    RestorePointAnswer Next();
};

// Files by their exact names, backslashes between the folders. What a user
// could plant is there as on Windows: a name that is a link (symbolic link
// or junction, to a file or a folder) is followed by a read, and by a write
// it is refused (platform/file_io.h); a file may have more names than one
// and an owner other than the user running the companion.
class MemoryFiles : public IFiles {
public:
    using IFiles::CreateNew;
    using IFiles::OpenAppend;
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes, std::string* why) override;
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path, std::string* why) override;
    FileResult Remove(const std::string& path) override;

    // The name with every link on it followed.
    std::string Resolved(const std::string& path) const;

    std::map<std::string, std::string> files;
    std::map<std::string, std::string> links;  // a link's name -> what it points to
    std::map<std::string, std::uint32_t> names;  // a file's count of names, where more than one
    std::map<std::string, std::string> owners;  // a file's owner's SID, where it is not the user's
                                                // (S-1-5-18 and S-1-5-32-544 are trusted)

private:
    // Why nothing may be written at path; empty when it may.
    std::string Refusal(const std::string& path) const;
};

// A Group Policy folder's files, names compared without regard to ASCII
// case as the file system does. A folder marked Link stands for a link or
// junction planted in its place; where links names what it points to, a
// path through it leads there, as on Windows (one without a target leads
// nowhere). A listing names the link and does not enter it.
class MemoryGpoFiles : public IGpoFiles {
public:
    DirState Inspect(const std::string& dir) override;
    bool HoldFolder(const std::string& dir, bool* created) override;
    void ReleaseFolders() override { held = 0; }
    bool WriteFile(const std::string& path, const std::string& bytes) override;
    bool ReadFile(const std::string& path, std::string* bytes, bool* missing) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveFolder(const std::string& dir) override;
    bool List(const std::string& dir, std::vector<GpoEntry>* out) override;

    static std::string Lower(const std::string& path);

    std::map<std::string, std::string> files;  // by lower-case path
    std::map<std::string, DirState> folders;   // Empty for a plain folder, Link for a planted link
    std::map<std::string, std::string> links;  // a Link folder -> the folder it points to (lower case)
    std::vector<std::string> written;          // the paths written, in order
    bool failWrites = false;
    std::string failWriteOf;  // a write of this path (lower case) fails
    int held = 0;

private:
    // The lower-case path with every link among its folders followed (and
    // the last part's too when last is set).
    std::string Through(const std::string& path, bool last) const;
};

}  // namespace ql
