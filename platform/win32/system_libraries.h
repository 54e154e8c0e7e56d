// Libraries and files that the program does not import: each is loaded on
// first use, by its full path, so that command-line mode never loads what
// only the window needs, and so that nothing placed in the program's folder
// or the current directory is ever loaded in its stead. (Where the system
// cannot keep loads by name to its own folder, ProtectLibrarySearch loads
// them all at start instead: safety before the start-up time saved.)
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <string>

namespace ql {

// name's full path in the system folder; empty when that cannot be read.
std::string SystemFolderFile(const char* name);
// name's full path in the folder of the program file; empty when the
// program's path cannot be read whole.
std::string ProgramFolderFile(const char* name);

// Loads name from the system folder, its own imports searched from there
// too. Null when it is not there.
HMODULE LoadSystemLibrary(const char* name);

// The common controls library that the program's manifest asks for (the
// side-by-side one), or else the system folder's. Loaded once.
HMODULE CommonControlsLibrary();
// The rich-edit library (riched20.dll) from the system folder, loaded once.
bool LoadRichEditLibrary();

// The few common controls functions the window layer calls, through
// CommonControlsLibrary. They fail as the real ones do when it is missing.
void InitCommonControlsOnce();
HIMAGELIST ImageListLoadBitmap(HINSTANCE instance, UINT bitmapId, int cx, int grow, COLORREF mask);
BOOL ImageListDestroy(HIMAGELIST list);
int ImageListGetImageCount(HIMAGELIST list);

// The libraries that the system's own libraries and the common controls
// load by bare name on the program's behalf, which are not always taken
// from the system folder (uxtheme.dll, for the themed controls): a copy
// placed beside the program would come first. Those both programs load,
// and those only the dialog does.
extern const char* const kLoadedByName[];
extern const char* const kLoadedByNameForWindows[];

// Makes every later load by bare name search the system folder alone, where
// the system can (SetDefaultDllDirectories, Windows 7 with KB2533623 and
// later): true then, else false.
bool UseSystemFolderForLibraries();
// Loads each of kLoadedByName and kLoadedByNameForWindows from the system
// folder by its full path.
void PreloadLibrariesLoadedByName();

// What both programs call first thing, before any window is made and any
// library loaded that could load another: the current directory taken out
// of the search, and the search kept to the system folder where the system
// can (true); where it cannot (Windows XP, Vista, 7 without the update),
// every library the program would otherwise load by name later loaded now
// by its full path, so that a later load by name finds it loaded (false):
// kLoadedByName for the console, and for a program with windows also
// kLoadedByNameForWindows, rich edit and the common controls.
enum class LateLibraries { Console, Windows };
bool ProtectLibrarySearch(LateLibraries late);

// Keeps the current directory out of the search for libraries that are
// still loaded by name (by the system's own libraries, for one), where the
// system offers that (Windows XP SP1 and later).
void RemoveCurrentDirectoryFromLibrarySearch();

}  // namespace ql
