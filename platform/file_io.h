// The companion's files: read whole with a size limit, created new in one
// step that fails when the file exists, appended to. Names are UTF-8; the
// Windows entry opens them with the wide calls, so that any name reaches the
// file system as typed.
//
// What the companion writes is never written through a link: it runs as
// administrator and takes names that may lie in folders anyone can change.
// A folder on the path that is a link (a symbolic link, junction or other
// reparse point) refuses the write; so does an existing file that is a
// link, has a second name (hard link) or belongs to someone other than
// SYSTEM, the Administrators or the user running the companion. Each fact is
// read on the opened handle, the folders held open while the next is
// opened, so that nobody swaps them between the check and the write.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace ql {

enum class FileResult { Ok, Missing, TooLarge, Exists, Failed, Refused };

// A file opened for appending only: every write lands at its end, whoever
// else writes it, and nothing written before can be overwritten.
class IAppendFile {
public:
    virtual ~IAppendFile() = default;
    // Writes the bytes at the end and flushes them; false when that failed.
    virtual bool Append(const std::string& bytes) = 0;
};

class IFiles {
public:
    virtual ~IFiles() = default;
    // Ok, Missing, TooLarge (larger than maxBytes: nothing is read) or Failed.
    virtual FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) = 0;
    // Ok, Exists (nothing is written), Refused (a folder on the path is a
    // link; *why says which) or Failed. A file it created but could not
    // write whole (a full disk) is removed again: no empty or partial file
    // blocks the name.
    virtual FileResult CreateNew(const std::string& path, const std::string& bytes, std::string* why) = 0;
    FileResult CreateNew(const std::string& path, const std::string& bytes) {
        std::string why;
        return CreateNew(path, bytes, &why);
    }
    // The file opened for appending, made when it is not there; null with
    // the reason in *why when it cannot be or is refused.
    virtual std::unique_ptr<IAppendFile> OpenAppend(const std::string& path, std::string* why) = 0;
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path) {
        std::string why;
        return OpenAppend(path, &why);
    }
    // Ok, or Failed: a file this program created and no longer wants.
    virtual FileResult Remove(const std::string& path) = 0;
};

// Who owns a file that is there, as its handle says.
enum class FileOwner { Trusted, Other, Unknown };

// What an existing file that is to be written to turned out to be.
struct ExistingFile {
    bool link = false;    // a symbolic link, junction or other reparse point
    bool folder = false;
    std::uint32_t names = 1;  // its hard links, itself included
    FileOwner owner = FileOwner::Trusted;
    std::string ownerName;  // the owner's SID (S-1-5-...) when Other
};

// Why nothing may be written to the file; empty when it may.
std::string RefusalOf(const ExistingFile& file);
// Why nothing may be written below the folder on the path that is a link.
std::string LinkOnPathRefusal(const std::string& folder);

#ifndef _WIN32
// Through the C library and the POSIX calls (the folders and the file
// opened without following a symbolic link); for the native build, where
// root and the user running it count as trusted owners.
class StdioFiles : public IFiles {
public:
    using IFiles::CreateNew;
    using IFiles::OpenAppend;
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes, std::string* why) override;
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path, std::string* why) override;
    FileResult Remove(const std::string& path) override;
};
#endif

}  // namespace ql
