// The file system as the Group Policy export and show-gpo use it. Paths are
// UTF-8 with backslashes; the Windows backend opens them with the wide calls,
// native tests use an in-memory stand-in.
#pragma once
#include <string>

namespace qlcli {

enum class DirState { Missing, Empty, NotEmpty, NotAFolder, Link };

class IGpoFiles {
public:
    virtual ~IGpoFiles() = default;
    virtual DirState Inspect(const std::string& dir) = 0;
    // Creates the folder when it is missing; true when it is (now) a plain
    // folder. A link or junction in its place is refused, so that nothing is
    // written through it.
    virtual bool MakeFolder(const std::string& dir) = 0;
    // Writes the whole file under a new name in the same folder and then puts
    // it in place, replacing (never writing through) what was there.
    virtual bool WriteFile(const std::string& path, const std::string& bytes) = 0;
    // False when the file cannot be read whole; *missing tells a file that
    // is not there from one that cannot be read.
    virtual bool ReadFile(const std::string& path, std::string* bytes, bool* missing) = 0;
};

}  // namespace qlcli
