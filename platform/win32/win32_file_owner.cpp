/*
 * Sorts the owner of an open file or folder into expected, other or unknown. OwnerOf reads the
 * owner out of the handle's security descriptor and compares it with SYSTEM, the Administrators
 * group and, through IsProcessUser, the user in this process's token. The SID is written out as
 * text only when none of them matches.
 */
#include "platform/win32/win32_file_owner.h"

#include <sddl.h>

#include <vector>

namespace ql {

bool IsProcessUser(PSID sid) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    const bool read = size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle(token);
    // The SID points into buffer, so it is compared only if the second call filled it.
    return read && ::EqualSid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, sid);
}

namespace {

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!::ConvertSidToStringSidA(sid, &text) || !text) return "an owner whose SID cannot be written out";
    const std::string s = text;
    ::LocalFree(text);
    return s;
}

}  // namespace

FileOwner OwnerOf(HANDLE h, std::string* sid) {
    // The kernel's own query: no security library to load.
    DWORD size = 0;
    ::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
    // The first call only asks for the size; zero means there is no descriptor to read.
    if (size == 0) return FileOwner::Unknown;
    std::vector<BYTE> sd(size);
    if (!::GetKernelObjectSecurity(h, OWNER_SECURITY_INFORMATION, sd.data(), size, &size)) return FileOwner::Unknown;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    if (!::GetSecurityDescriptorOwner(sd.data(), &owner, &defaulted) || !owner || !::IsValidSid(owner)) {
        return FileOwner::Unknown;
    }
    if (::IsWellKnownSid(owner, WinLocalSystemSid) || ::IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
        IsProcessUser(owner)) {
        return FileOwner::Trusted;
    }
    *sid = SidText(owner);
    return FileOwner::Other;
}

}  // namespace ql
