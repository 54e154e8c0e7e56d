// Who owns an open file or folder, read on its handle (not by its name, which
// may point elsewhere a moment later).
#pragma once
#include <windows.h>

#include <string>

#include "platform/file_io.h"

namespace ql {

// Trusted for SYSTEM, the Administrators group and the user this process
// runs as; Other with the owner's SID in *sid; Unknown when the owner cannot
// be read (the handle lacks READ_CONTROL, the file system keeps none).
FileOwner OwnerOf(HANDLE h, std::string* sid);

// Whether sid is the user of this process's token.
bool IsProcessUser(PSID sid);

}  // namespace ql
