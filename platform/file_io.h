// The companion's files: read whole with a size limit, created new in one
// step that fails when the file exists. Names are UTF-8; the Windows entry
// opens them with the wide calls, so that any name reaches the file system
// as typed.
#pragma once
#include <memory>
#include <string>

namespace ql {

enum class FileResult { Ok, Missing, TooLarge, Exists, Failed };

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
    // Ok, Exists (nothing is written) or Failed. A file it created but could
    // not write whole (a full disk) is removed again: no empty or partial
    // file blocks the name.
    virtual FileResult CreateNew(const std::string& path, const std::string& bytes) = 0;
    // The file opened for appending, made when it is not there; null when it
    // cannot be.
    virtual std::unique_ptr<IAppendFile> OpenAppend(const std::string& path) = 0;
    // Ok, or Failed: a file this program created and no longer wants.
    virtual FileResult Remove(const std::string& path) = 0;
};

// Through the C library ("wbx" creates exclusively); for the native build.
class StdioFiles : public IFiles {
public:
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes) override;
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path) override;
    FileResult Remove(const std::string& path) override;
};

}  // namespace ql
