#include "platform/win32/win32_rights.h"

#include <windows.h>

namespace ql {

namespace {

class TokenHolder {
public:
    ~TokenHolder() {
        if (m_h) ::CloseHandle(m_h);
    }
    HANDLE* Out() { return &m_h; }
    HANDLE Get() const { return m_h; }

private:
    HANDLE m_h = nullptr;
};

class SidHolder {
public:
    ~SidHolder() {
        if (m_sid) ::FreeSid(m_sid);
    }
    PSID* Out() { return &m_sid; }
    PSID Get() const { return m_sid; }

private:
    PSID m_sid = nullptr;
};

}  // namespace

bool HasAdministratorRights(std::string* why) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    SidHolder admins;
    if (!::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    admins.Out())) {
        *why = "the Administrators group cannot be named, error " + std::to_string(::GetLastError());
        return false;
    }
    // The token the thread acts with; a group that is there for denying only
    // (a filtered token under user account control) does not count.
    BOOL member = FALSE;
    if (!::CheckTokenMembership(nullptr, admins.Get(), &member)) {
        *why = "the group membership cannot be checked, error " + std::to_string(::GetLastError());
        return false;
    }
    if (!member) {
        *why = "not a member of the Administrators group";
        return false;
    }
    TokenHolder token;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Out())) {
        *why = "the process token cannot be read, error " + std::to_string(::GetLastError());
        return false;
    }
    TOKEN_ELEVATION elevation = {0};
    DWORD size = 0;
    if (::GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size)) {
        if (!elevation.TokenIsElevated) {
            *why = "the process is not elevated; run it from a prompt opened with \"Run as administrator\"";
            return false;
        }
    } else {
        // Windows XP does not know the query and answers "invalid parameter".
        const DWORD e = ::GetLastError();
        if (e != ERROR_INVALID_PARAMETER) {
            *why = "the token's elevation cannot be read, error " + std::to_string(e);
            return false;
        }
    }
    return true;
}

}  // namespace ql
