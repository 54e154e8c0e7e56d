// The companion's seams a contract test runs against: the in-memory ones in
// the native build (and the C library's files beside them), the Windows
// backends under Wine in the Windows build.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/backup_key.h"
#include "platform/file_io.h"
#include "platform/gpo_files.h"
#include "platform/probe.h"
#include "platform/records_folder.h"

namespace qltest {

// A files backend and a folder of its own to work in, removed with it.
struct FilesSubject {
    virtual ~FilesSubject() = default;
    virtual ql::IFiles& Files() = 0;
    // A path in the subject's empty folder; backslashes in name part its
    // folders.
    virtual std::string In(const std::string& name) = 0;
    // A path in a second folder of its own, outside the first.
    virtual std::string Elsewhere(const std::string& name) = 0;
    // What a user without administrator rights plants at path: a link to
    // the folder or the file target, a second name (hard link) of the file
    // target, or the file given to another user. False where nobody can do
    // that here, or not so that the system shows it (Wine shows a host link
    // to a file as the file itself): the case is passed by.
    virtual bool LinkFolder(const std::string& path, const std::string& target) = 0;
    virtual bool LinkFile(const std::string& path, const std::string& target) = 0;
    virtual bool SecondName(const std::string& path, const std::string& target) = 0;
    virtual bool GiveAway(const std::string& path) = 0;
};
struct FilesBackend {
    const char* name;
    std::unique_ptr<FilesSubject> (*make)();
};
std::vector<FilesBackend> FilesBackends();

// The Group Policy files backend, with a folder of its own (there, empty).
struct GpoSubject {
    virtual ~GpoSubject() = default;
    virtual ql::IGpoFiles& Files() = 0;
    virtual std::string Dir() = 0;
    // Puts a link (a junction or symbolic link) to target at path; false
    // where the system lets no one make one.
    virtual bool MakeLink(const std::string& path, const std::string& target) = 0;
};
std::unique_ptr<GpoSubject> NewGpoSubject();

// The probe over the manager that TestService installs into and the
// registry behind ContractRegistry().
ql::IProbe& ContractProbe();

// The backup key with none made yet.
struct KeySubject {
    virtual ~KeySubject() = default;
    virtual ql::IBackupKey& Key() = 0;
    // Whether the stored key lets in administrators and SYSTEM alone; the
    // in-memory key has no permissions and says so with false.
    virtual bool HasPermissions() = 0;
    virtual bool OnlyAdministratorsMayReadOrChange() = 0;
};
std::unique_ptr<KeySubject> NewKeySubject();

// The records folder below a folder of the subject's own (none made yet),
// and what a user could have done to it there.
struct RecordsSubject {
    virtual ~RecordsSubject() = default;
    virtual ql::IRecordsFolder& Records() = 0;
    // The file name in the folder, written as the companion writes it.
    virtual bool Write(const std::string& name, const std::string& bytes) = 0;
    // The folder (or a file in it) made changeable by the Users group.
    virtual bool OpenToUsers(const std::string& name) = 0;
    // The folder replaced by a link to another folder; false where no link
    // can be made here (the case is passed by).
    virtual bool ReplaceByLink() = 0;
    // Whether the folder as made lets SYSTEM and the Administrators alone
    // change it, passes that on and takes nothing from above; the in-memory
    // one has no permissions and says so with false.
    virtual bool HasPermissions() = 0;
    virtual bool MadeForAdministratorsOnly() = 0;
};
std::unique_ptr<RecordsSubject> NewRecordsSubject();

}  // namespace qltest
