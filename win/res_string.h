// Texts from the program's string table.
#pragma once
#include <windows.h>

#include <string>

namespace win {

// A string from the string table (Windows-1252 bytes); empty if absent.
std::string LoadResString(UINT id);

}  // namespace win
