// What only the host can do to the files of the Wine prefix: a symbolic link
// (Wine 8 makes none through CreateSymbolicLinkW, and shows a host link to a
// folder as a reparse point) and a file of another owner (Wine shows a file
// of another host user as owned by S-1-5-7). Done by starting the host's
// own ln and chown, which Wine runs as it runs any program; false where
// there is no host (on Windows) or the step failed.
#pragma once
#include <string>

namespace qltest {

// The host's path of a Windows path; empty when there is none.
std::string HostPathOf(const std::string& windowsPath);
// A host symbolic link at link (a Windows path) pointing to target.
bool MakeHostLink(const std::string& link, const std::string& target);
// Removes a host link (never what it points to); true once it is gone.
bool RemoveHostLink(const std::string& link);
// A drive letter for a host folder ("Q:"), as Wine's own drives are made;
// empty when none is free or it cannot be made. A folder that is the mount
// point of another file system is shown by Wine as a reparse point, which
// nothing is written through: its drive is not.
std::string MapHostDrive(const std::string& hostFolder);
void UnmapHostDrive(const std::string& drive);
// The file or folder given to a host user that is not the one the tests
// run as (root may do that).
bool GiveToAnotherHostUser(const std::string& path);

}  // namespace qltest
