// Files by their wide names: the name given in UTF-8 reaches the file
// system as typed, and a new file is made with CREATE_NEW. Before a file is
// written, every folder from the drive's root down to it is opened without
// following a reparse point and held, not to be renamed or deleted, while
// the next is opened; an existing file is opened the same way and looked at
// on its handle (platform/file_io.h says what is refused).
#pragma once
#include "platform/file_io.h"

namespace ql {

class Win32Files : public IFiles {
public:
    using IFiles::CreateNew;
    using IFiles::OpenAppend;
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes, std::string* why) override;
    // Opened with the right to append only (no right to write elsewhere in
    // the file), so that the system itself puts every write at the end.
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path, std::string* why) override;
    FileResult Remove(const std::string& path) override;
};

}  // namespace ql
