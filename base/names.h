// Registry key, value and service names compare without regard to letter
// case; key paths are names joined by single backslashes.
#pragma once
#include <string>
#include <vector>

namespace ql {

std::string LowerAscii(const std::string& s);
bool SameName(const std::string& a, const std::string& b);
// The names of a key path; empty parts (doubled or outer backslashes) drop out.
std::vector<std::string> SplitKeyPath(const std::string& path);

}  // namespace ql
