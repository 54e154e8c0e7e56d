// Where the registry redirector of 64-bit Windows (Windows 7 and later) takes
// a 32-bit process: the keys it redirects to a Wow6432Node subkey and the
// ones it shares between both views, as "Registry Keys Affected by WOW64"
// lists them. The in-memory registry models the redirection with it, and
// files for other machines spell a 32-bit-view place by its physical path.
#pragma once
#include <string>

#include "base/registry_types.h"

namespace ql {

// The path that an open of (root, path) in the 32-bit view reaches, as the
// 64-bit view spells it: path itself for a shared key, else path with
// "Wow6432Node" put in where the redirected key begins.
std::string Wow64Path32(RegKey root, const std::string& path);

// Whether the two views reach different keys for (root, path).
bool IsRedirected(RegKey root, const std::string& path);

}  // namespace ql
