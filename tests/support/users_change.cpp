#include "tests/support/users_change.h"

#include <aclapi.h>

namespace qltest {

namespace {

// The DACL with the two entries added; null when it cannot be made (the
// caller frees it with LocalFree).
PACL Wider(PACL dacl) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID users = nullptr, everyone = nullptr;
    PACL wider = nullptr;
    if (::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0, 0, 0, 0, 0,
                                   &users) &&
        ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone)) {
        EXPLICIT_ACCESSW ea[2] = {};
        PSID sids[2] = {users, everyone};
        for (int i = 0; i < 2; ++i) {
            ea[i].grfAccessPermissions = FILE_GENERIC_WRITE | FILE_GENERIC_READ;
            ea[i].grfAccessMode = GRANT_ACCESS;
            ea[i].grfInheritance = NO_INHERITANCE;
            ea[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
            ea[i].Trustee.TrusteeType = TRUSTEE_IS_GROUP;
            ea[i].Trustee.ptstrName = static_cast<LPWSTR>(sids[i]);
        }
        if (::SetEntriesInAclW(2, ea, dacl, &wider) != ERROR_SUCCESS) wider = nullptr;
    }
    if (users) ::FreeSid(users);
    if (everyone) ::FreeSid(everyone);
    return wider;
}

}  // namespace

bool LetUsersChange(const std::wstring& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                nullptr, nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS) {
        return false;
    }
    const PACL wider = Wider(dacl);
    const bool done = wider && ::SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                                       DACL_SECURITY_INFORMATION, nullptr, nullptr, wider,
                                                       nullptr) == ERROR_SUCCESS;
    if (wider) ::LocalFree(wider);
    ::LocalFree(sd);
    return done;
}

bool LetUsersChange(HANDLE handle) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd) !=
        ERROR_SUCCESS) {
        return false;
    }
    const PACL wider = Wider(dacl);
    const bool done = wider && ::SetSecurityInfo(handle, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                 wider, nullptr) == ERROR_SUCCESS;
    if (wider) ::LocalFree(wider);
    ::LocalFree(sd);
    return done;
}

}  // namespace qltest
