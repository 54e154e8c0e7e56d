// The file system as the Group Policy export and show-gpo use it. Paths are
// UTF-8 with backslashes; the Windows backend opens them with the wide calls,
// native tests use an in-memory stand-in.
#pragma once
#include <string>
#include <vector>

namespace ql {

enum class DirState { Missing, Empty, NotEmpty, NotAFolder, Link };

// One file or folder below a folder: its path relative to it. A link is a
// symbolic link, junction or other reparse point, listed as itself.
struct GpoEntry {
    std::string path;
    bool folder = false;
    bool link = false;
};

class IGpoFiles {
public:
    virtual ~IGpoFiles() = default;
    virtual DirState Inspect(const std::string& dir) = 0;
    // Creates the folder when it is missing (*created says so) and holds it
    // open until ReleaseFolders: while held, nobody can rename, delete or
    // replace it, so that every later write by a path through it lands in
    // it. False for a link or junction in its place or on its path (nothing
    // is written through one) or anything else that is not a plain folder.
    virtual bool HoldFolder(const std::string& dir, bool* created) = 0;
    virtual void ReleaseFolders() = 0;
    // Writes the whole file under a new name in the same folder and then puts
    // it in place, replacing (never writing through) what was there.
    virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
    // False when the file cannot be read whole; *missing tells a file that
    // is not there from one that cannot be read.
    virtual bool ReadFile(const std::string& path, std::string* bytes, bool* missing) = 0;
    // Removes a file, or a folder that is empty.
    virtual bool RemoveFile(const std::string& path) = 0;
    virtual bool RemoveFolder(const std::string& dir) = 0;
    // Everything below the folder, folders before what they hold; false
    // when a folder cannot be read. A link is listed as a link, at any
    // depth, and nothing below it.
    virtual bool List(const std::string& dir, std::vector<GpoEntry>* out) = 0;
};

}  // namespace ql
