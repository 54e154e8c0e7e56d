// Files by their wide names: the name given in UTF-8 reaches the file
// system as typed, and a new file is made with CREATE_NEW.
#pragma once
#include "cli/file_io.h"

namespace qlcli {

class Win32Files : public IFiles {
public:
    FileResult ReadWhole(const std::string& path, std::size_t maxBytes, std::string* out) override;
    FileResult CreateNew(const std::string& path, const std::string& bytes) override;
    FileResult Remove(const std::string& path) override;
};

}  // namespace qlcli
