#include "platform/win32/admin_only.h"

#include <aclapi.h>

namespace ql {

namespace {

// SYSTEM (S-1-5-18), Administrators (S-1-5-32-544), TrustedInstaller
// (S-1-5-80-...), compared by their parts so that no SID is allocated.
bool Trusted(PSID sid) {
    if (!sid || !::IsValidSid(sid)) return false;
    const SID_IDENTIFIER_AUTHORITY* authority = ::GetSidIdentifierAuthority(sid);
    const SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    for (int i = 0; i < 6; ++i) {
        if (authority->Value[i] != nt.Value[i]) return false;
    }
    const DWORD count = *::GetSidSubAuthorityCount(sid);
    auto part = [sid](DWORD i) { return *::GetSidSubAuthority(sid, i); };
    if (count == 1) return part(0) == SECURITY_LOCAL_SYSTEM_RID;
    if (count == 2) return part(0) == SECURITY_BUILTIN_DOMAIN_RID && part(1) == DOMAIN_ALIAS_RID_ADMINS;
    static const DWORD kInstaller[] = {80, 956008885u, 3418522649u, 1831038044u, 1853292631u, 2271478464u};
    if (count != 6) return false;
    for (DWORD i = 0; i < 6; ++i) {
        if (part(i) != kInstaller[i]) return false;
    }
    return true;
}

}  // namespace

bool OnlyAdministratorsHold(PSECURITY_DESCRIPTOR sd, DWORD rights) {
    if (!sd) return false;
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    // The owner may always rewrite the permissions.
    if (!::GetSecurityDescriptorOwner(sd, &owner, &defaulted) || !Trusted(owner)) return false;
    return OnlyAdministratorsAllowed(sd, rights);
}

bool OnlyAdministratorsAllowed(PSECURITY_DESCRIPTOR sd, DWORD rights, bool (*alsoTrusted)(PSID)) {
    if (!sd) return false;
    BOOL defaulted = FALSE;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) || !present || !dacl) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!::GetAce(dacl, i, &ace)) return false;
        const auto* header = static_cast<const ACE_HEADER*>(ace);
        if (header->AceFlags & INHERIT_ONLY_ACE) continue;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE: {
                const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
                const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
                if ((allowed->Mask & rights) != 0 && !Trusted(sid) && !(alsoTrusted && alsoTrusted(sid))) return false;
                break;
            }
            // Allowing entries of other layouts (compound, object, callback).
            case ACCESS_ALLOWED_COMPOUND_ACE_TYPE:
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                return false;
            default:  // denying, audit and label entries give nothing
                break;
        }
    }
    return true;
}

bool OnlyAdministratorsCanChange(const char* path) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    const DWORD r = ::GetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            nullptr, nullptr, &sd);
    if (r != ERROR_SUCCESS) return false;
    const bool only = OnlyAdministratorsHold(sd, kChangeFileRights);
    ::LocalFree(sd);
    return only;
}

AdminsOnlyDescriptor::AdminsOnlyDescriptor(DWORD access, DWORD aceFlags) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    if (!::AllocateAndInitializeSid(&nt, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &m_system) ||
        !::AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                    &m_admins)) {
        return;
    }
    const DWORD size = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) + ::GetLengthSid(m_system) +
                       ::GetLengthSid(m_admins);
    m_acl.resize(size);
    auto* acl = reinterpret_cast<PACL>(m_acl.data());
    m_ok = ::InitializeAcl(acl, size, ACL_REVISION) &&
           ::AddAccessAllowedAceEx(acl, ACL_REVISION, aceFlags, access, m_system) &&
           ::AddAccessAllowedAceEx(acl, ACL_REVISION, aceFlags, access, m_admins) &&
           ::InitializeSecurityDescriptor(&m_sd, SECURITY_DESCRIPTOR_REVISION) &&
           ::SetSecurityDescriptorOwner(&m_sd, m_admins, FALSE) && ::SetSecurityDescriptorDacl(&m_sd, TRUE, acl, FALSE) &&
           ::SetSecurityDescriptorControl(&m_sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

AdminsOnlyDescriptor::~AdminsOnlyDescriptor() {
    if (m_system) ::FreeSid(m_system);
    if (m_admins) ::FreeSid(m_admins);
}

}  // namespace ql
