// Starting a system program: by its full path, with a command line that
// quotes that path, never by a name that the shell or the search path would
// resolve (an elevated process sees the user's own classes key over the
// machine's, and a bare name is looked up beside the program first).
#pragma once
#include <vector>

namespace ql {

struct StartRecord;

// A narrow text in the system's code page as a zero-terminated wide one.
std::vector<wchar_t> WideFromAnsi(const char* text);

// Whether path names a program by itself: a drive's root or a share, and
// nothing a command line or a search could make into something else.
bool IsFullProgramPath(const wchar_t* path);

// CreateProcessW with lpApplicationName = program and the command line
// "program" arguments; working directory as given (null: ours), the window
// in the given show state, a console program in a console of its own. The
// handles are closed at once: nobody waits for the program. False when
// program is no full path or the start fails.
bool StartFullPath(const wchar_t* program, const wchar_t* arguments, const wchar_t* directory, int show);

// The system seam's start record carried out as above: lpFile is the
// program's full path, lpParameters its arguments, lpDirectory its working
// directory, nShow its window. The record's mask and verb ask for nothing a
// direct start does not do (no association, the process handle closed).
bool StartRecorded(const StartRecord& record);

}  // namespace ql
