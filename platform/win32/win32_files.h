// Files by their wide names: the name given in UTF-8 reaches the file
// system as typed, and a new file is made with CREATE_NEW.
#pragma once
#include "platform/file_io.h"

namespace ql {

class Win32Files : public IFiles {
public:
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes) override;
    // Opened with the right to append only (no right to write elsewhere in
    // the file), so that the system itself puts every write at the end.
    std::unique_ptr<IAppendFile> OpenAppend(const std::string& path) override;
    FileResult Remove(const std::string& path) override;
};

}  // namespace ql
