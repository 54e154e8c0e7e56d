// The GPO folder's files through the wide file calls.
#pragma once
#include "cli/gpo_files.h"

namespace qlcli {

class Win32GpoFiles : public IGpoFiles {
public:
    DirState Inspect(const std::string& dir) override;
    bool MakeFolder(const std::string& dir) override;
    bool WriteFile(const std::string& path, const std::string& bytes) override;
    bool ReadFile(const std::string& path, std::string* bytes, bool* missing) override;
};

}  // namespace qlcli
