// Whole files through stdio, in binary mode.
#pragma once
#include <string>

namespace qlcli {

bool ReadWholeFile(const std::string& path, std::string* out);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace qlcli
