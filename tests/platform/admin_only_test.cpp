// Descriptors written in the system's own descriptor language, judged as
// the help command and the backup key judge theirs; then real files.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/admin_only.h"

namespace {

const char kInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

bool Judge(const std::string& sddl, DWORD rights, bool* parsed) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    *parsed = ::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr) != 0;
    if (!*parsed) return false;
    const bool only = ql::OnlyAdministratorsHold(sd, rights);
    ::LocalFree(sd);
    return only;
}

TEST(AdminOnly, DescriptorsAreJudgedByOwnerAndEveryEntryThatApplies) {
    const DWORD file = ql::kChangeFileRights;
    struct Case {
        const char* what;
        std::string sddl;
        DWORD rights;
        bool only;
    };
    const std::string admins = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";
    const Case cases[] = {
        {"administrators and SYSTEM", "O:BA" + admins, file, true},
        {"owned by SYSTEM", "O:SY" + admins, file, true},
        {"owned by the installer service", std::string("O:") + kInstaller + admins, file, true},
        {"users may read and run", "O:BA" + admins + "(A;;0x1200a9;;;BU)", file, true},
        {"owned by users", "O:BU" + admins, file, false},
        {"owned by a user", "O:S-1-5-21-1-2-3-1000" + admins, file, false},
        {"users may write data (add files)", "O:BA" + admins + "(A;;0x2;;;BU)", file, false},
        {"users may append (add folders)", "O:BA" + admins + "(A;;0x4;;;AU)", file, false},
        {"everyone may delete children", "O:BA" + admins + "(A;;0x40;;;WD)", file, false},
        {"users may delete it", "O:BA" + admins + "(A;;0x10000;;;BU)", file, false},
        {"users may rewrite its permissions", "O:BA" + admins + "(A;;0x40000;;;BU)", file, false},
        {"users may take it over", "O:BA" + admins + "(A;;0x80000;;;BU)", file, false},
        {"users hold generic write", "O:BA" + admins + "(A;;GW;;;BU)", file, false},
        {"users hold generic all", "O:BA" + admins + "(A;;GA;;;BU)", file, false},
        {"a user holds everything", "O:BA" + admins + "(A;;FA;;;S-1-5-21-1-2-3-1000)", file, false},
        {"the creator's entry applies to children only", "O:BA" + admins + "(A;OICIIO;FA;;;CO)", file, true},
        {"users' rights for children only", "O:BA" + admins + "(A;OICIIO;FA;;;BU)", file, true},
        {"users' rights inherited by it", "O:BA" + admins + "(A;ID;FA;;;BU)", file, false},
        {"a denying entry gives nothing", "O:BAD:P(D;;FA;;;BU)(A;;FA;;;BA)", file, true},
        {"no DACL at all", "O:BA", file, false},
        {"an empty DACL lets no one in", "O:BAD:P", file, true},
        {"no owner", admins, file, false},
        // A key whose data is secret: reading is as bad as writing.
        {"users may read a key", "O:BA" + admins + "(A;;KR;;;BU)", KEY_QUERY_VALUE | GENERIC_READ, false},
        {"users may only read its permissions", "O:BA" + admins + "(A;;RC;;;BU)", KEY_QUERY_VALUE | GENERIC_READ,
         true},
    };
    for (const Case& c : cases) {
        bool parsed = false;
        EXPECT_EQ(c.only, Judge(c.sddl, c.rights, &parsed)) << c.what << ": " << c.sddl;
        EXPECT_TRUE(parsed) << c.what << ": " << c.sddl;
    }
    EXPECT_FALSE(ql::OnlyAdministratorsHold(nullptr, ql::kChangeFileRights));
    // A null DACL (not an empty one) lets everyone in.
    SECURITY_DESCRIPTOR sd;
    ASSERT_TRUE(::InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
    BYTE adminsSid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof adminsSid;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, adminsSid, &size));
    ASSERT_TRUE(::SetSecurityDescriptorOwner(&sd, adminsSid, FALSE));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
    EXPECT_FALSE(ql::OnlyAdministratorsHold(&sd, ql::kChangeFileRights));
    ASSERT_TRUE(::SetSecurityDescriptorDacl(&sd, FALSE, nullptr, FALSE));
    EXPECT_FALSE(ql::OnlyAdministratorsHold(&sd, ql::kChangeFileRights));
}

std::string FreshFolder() {
    char temp[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, temp);
    const std::string folder = std::string(temp) + "ql-admin-only-" + std::to_string(::GetCurrentProcessId());
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// A folder made by the test's user is the user's: not only administrators
// can change it, nor a file in it; a path that is not there has no
// permissions to trust.
TEST(AdminOnly, TheUsersOwnFolderAndAMissingPathAreNotAdministratorsOnly) {
    const std::string folder = FreshFolder();
    const std::string file = folder + "\\Quietlynx.chm";
    HANDLE h = ::CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    ::CloseHandle(h);
    EXPECT_FALSE(ql::OnlyAdministratorsCanChange(folder.c_str()));
    EXPECT_FALSE(ql::OnlyAdministratorsCanChange(file.c_str()));
    EXPECT_FALSE(ql::OnlyAdministratorsCanChange((folder + "\\none").c_str()));
    ::DeleteFileA(file.c_str());
    ::RemoveDirectoryA(folder.c_str());
}

}  // namespace
