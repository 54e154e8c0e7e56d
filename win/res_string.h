// The program's module and the texts of its string table.
#pragma once
#include <windows.h>

#include <string>

namespace win {

// The module whose resources and window classes the program uses: its own
// executable. Fetched once.
HINSTANCE ModuleInstance();

// A string from the string table (Windows-1252 bytes); empty if absent.
std::string LoadResString(UINT id);

}  // namespace win
