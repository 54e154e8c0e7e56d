// The GPO folder's files through the wide file calls. Held folders, and
// every folder above them, are opened without delete sharing and without
// following a reparse point (one that is a link is not held), so that while
// the export runs nobody can rename, delete or replace them.
#pragma once
#include <functional>
#include <vector>

#include "platform/gpo_files.h"

namespace ql {

class Win32GpoFiles : public IGpoFiles {
public:
    ~Win32GpoFiles() override;
    DirState Inspect(const std::string& dir) override;
    bool HoldFolder(const std::string& dir, bool* created) override;
    void ReleaseFolders() override;
    bool WriteFile(const std::string& path, const std::string& bytes) override;
    bool ReadFile(const std::string& path, std::string* bytes, bool* missing) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveFolder(const std::string& dir) override;
    bool List(const std::string& dir, std::vector<GpoEntry>* out) override;

    // Runs before each file is written, with its path: a test swaps folders
    // here, as someone who can write the folder's parent could, or makes the
    // write fail by answering false.
    std::function<bool(const std::string& path)> beforeWrite;

private:
    std::vector<void*> m_held;
};

}  // namespace ql
