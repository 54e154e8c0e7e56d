// The folders on a path, held: each opened from below the drive's root (or
// the share) down without following a reparse point and without delete
// sharing, so that none can be renamed, removed or replaced by a link while
// what lies below is opened and written. Wine shows a host link to a folder
// (and a mount point) as a reparse point only when asked by name, so each is
// asked by name too once it is held.
#pragma once
#include <string>
#include <vector>

namespace ql {

// The path as the system resolves it against the current folder; empty when
// it cannot be.
std::wstring FullPath(const std::string& utf8);

class HeldPath {
public:
    HeldPath() = default;
    ~HeldPath();
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;
    // Holds every folder between the root and the last part of full. False
    // when one cannot be opened or is no folder, or the path names nothing
    // on a drive or a share (a device); *why is set when a folder is a link
    // or the path no file's.
    bool Hold(const std::wstring& full, std::string* why);
    // Whether every held folder is still no link, asked on its handle: an
    // empty folder can be made a junction while it is held (nothing else
    // about it can change), so what was opened below it is asked after.
    bool StillNoLinks() const;
    // The handles, for someone who holds them on (and closes them).
    std::vector<void*> Release();

private:
    std::vector<void*> m_held;
};

}  // namespace ql
