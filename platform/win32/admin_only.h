// Whether only administrators can change a file, a folder or a registry
// key. Both programs run as administrator and read things that may sit in a
// folder a user owns; what anyone else could have written is not acted on.
#pragma once
#include <windows.h>

#include <vector>

namespace ql {

// Rights on a file or folder that let their holder change it or what it
// holds: write or add files, add folders, delete it or a child, take
// ownership or rewrite its permissions.
constexpr DWORD kChangeFileRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                    WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// True when the descriptor's owner is SYSTEM, the Administrators group or
// the installer service, and no access-allowed entry of its DACL that
// applies to the object itself gives anyone else one of rights. A missing
// or null DACL gives everything to everyone; an allowing entry of a kind
// this check does not read counts against it.
bool OnlyAdministratorsHold(PSECURITY_DESCRIPTOR sd, DWORD rights);
// The DACL part of it alone, for a descriptor whose owner is judged apart;
// alsoTrusted, where given, names who else may hold the rights.
bool OnlyAdministratorsAllowed(PSECURITY_DESCRIPTOR sd, DWORD rights, bool (*alsoTrusted)(PSID) = nullptr);

// The same for a file or folder by its path; false when its permissions
// cannot be read (it is missing, or the file system keeps none).
bool OnlyAdministratorsCanChange(const char* path);

// A security descriptor for what only SYSTEM and the Administrators may
// touch, given to a key, file or folder as it is made: owner the
// Administrators, SYSTEM and the Administrators with access (their entries
// carrying aceFlags, the inheritance a folder passes on), in a DACL that
// inherits nothing from above, so that a loose parent cannot open it.
class AdminsOnlyDescriptor {
public:
    AdminsOnlyDescriptor(DWORD access, DWORD aceFlags);
    ~AdminsOnlyDescriptor();
    AdminsOnlyDescriptor(const AdminsOnlyDescriptor&) = delete;
    AdminsOnlyDescriptor& operator=(const AdminsOnlyDescriptor&) = delete;
    bool Ok() const { return m_ok; }
    SECURITY_DESCRIPTOR* Descriptor() { return &m_sd; }

private:
    PSID m_system = nullptr;
    PSID m_admins = nullptr;
    std::vector<BYTE> m_acl;
    SECURITY_DESCRIPTOR m_sd = {};
    bool m_ok = false;
};

}  // namespace ql
