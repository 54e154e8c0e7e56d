// Opening a document, a web address or a mail address for the user.
//
// Both programs run elevated, and an elevated process sees the user's own
// HKCU\Software\Classes over the machine's classes: whatever program the
// user's key names for http:, mailto: or .chm would run with our rights. So
// nothing here asks the shell of this process to pick a handler. On Vista
// and later the request goes to the shell of the signed-in desktop session
// (its Explorer), which opens it with the user's own rights and choices, as
// a click on the desktop would. Where that shell cannot be reached (Windows
// XP, where no split token exists and no desktop object is offered to other
// processes, or no Explorer runs), the system's own program is started by
// its full path: the help viewer from the Windows folder for a help file,
// Internet Explorer from the Program Files folder for a web or mail address
// (it opens the page itself and hands a mail address to the mail program
// its options name).
#pragma once
#include <cstdint>

namespace ql {

// What ShellExecuteA would answer: > 32 when the request was handed on,
// else an SE_ERR_ code (SE_ERR_NOASSOC for a kind of file we do not open).
std::intptr_t OpenForUser(const char* file, const char* verb, int show);

// The two ways on their own, for their tests.
bool OpenWithDesktopShell(const char* file, const char* verb, int show);
std::intptr_t OpenWithSystemProgram(const char* file, int show);

}  // namespace ql
