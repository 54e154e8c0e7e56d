// Renewing the backup key under Wine, with someone racing it: a handle to
// the old key reaches nothing of the new one, a key someone else makes in
// the gap is refused, and a key that cannot be deleted is never mended in
// place.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/win32_backup_key.h"

namespace {

const char kLoose[] = "O:BAD:P(A;;KA;;;SY)(A;;KA;;;BA)(A;;KA;;;BU)";

// The backup key with something done in the gap before the new key is made.
class RacedKey : public ql::Win32BackupKey {
public:
    std::function<void()> gap;

protected:
    void Renewing() override {
        if (gap) gap();
    }
};

void RemoveKey() {
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(ql::kBackupKeyPath) + L"\\Planted").c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath);
}

// The key as someone else leaves it: users may read and change it.
void MakeLooseKey(const std::string& bytes) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS,
                                               nullptr, &h, nullptr));
    if (!bytes.empty()) {
        EXPECT_EQ(ERROR_SUCCESS, ::RegSetValueExW(h, ql::kBackupKeyValue, 0, REG_BINARY,
                                                  reinterpret_cast<const BYTE*>(bytes.data()),
                                                  static_cast<DWORD>(bytes.size())));
    }
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(kLoose, SDDL_REVISION_1, &sd, nullptr));
    EXPECT_EQ(ERROR_SUCCESS, ::RegSetKeySecurity(h, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd));
    ::LocalFree(sd);
    ::RegCloseKey(h);
}

// The key's bytes as stored; empty when there is no key or no value.
std::string Stored() {
    BYTE data[64] = {};
    DWORD size = sizeof data, type = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath, ql::kBackupKeyValue, RRF_RT_ANY, &type, data, &size) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(data), size);
}

LONG Write(HKEY h, const std::string& bytes) {
    return ::RegSetValueExW(h, ql::kBackupKeyValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
}

const std::string kTheirs(32, '\x41');

TEST(BackupKeyRenewal, AHandleToTheOldKeyReachesNothingOfTheNewOne) {
    RemoveKey();
    ASSERT_NO_FATAL_FAILURE(MakeLooseKey(kTheirs));
    HKEY held = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, ql::kBackupKeyPath, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &held));
    RacedKey key;
    LONG inGap = ERROR_SUCCESS;
    key.gap = [&] { inGap = Write(held, kTheirs); };
    std::string made, why;
    ASSERT_TRUE(key.Get(true, &made, &why)) << why;
    EXPECT_EQ(ERROR_KEY_DELETED, inGap) << "written through the old handle between deletion and creation";
    EXPECT_EQ(ERROR_KEY_DELETED, Write(held, kTheirs)) << "written through the old handle afterwards";
    BYTE seen[64] = {};
    DWORD size = sizeof seen;
    EXPECT_EQ(ERROR_KEY_DELETED, ::RegQueryValueExW(held, ql::kBackupKeyValue, nullptr, nullptr, seen, &size));
    ::RegCloseKey(held);
    EXPECT_EQ(32u, made.size());
    EXPECT_NE(kTheirs, made);
    EXPECT_EQ(made, Stored());
    RemoveKey();
}

// What is found in the key's place is refused with its reason, and nothing
// of it is taken or mended: no bytes are written into a key someone else
// made, none into one that could not be deleted.
TEST(BackupKeyRenewal, AKeySomeoneElseMakesOrKeepsIsRefused) {
    struct Case {
        const char* what;
        bool before;     // a loose key with bytes there to start with
        bool planted;    // a subkey below it, so that it cannot be deleted
        bool inTheGap;   // someone makes a loose key of their own in the gap
        const char* why;
        const char* left;  // what the key holds afterwards
    } const cases[] = {
        {"made in the gap, none there before", false, false, true,
         "someone else made a backup key while this one was being made; it is not used", ""},
        {"made in the gap after the old one's deletion", true, false, true,
         "someone else made a backup key while this one was being made; it is not used; the backup key that was "
         "there, which could not be trusted, is deleted",
         ""},
        {"holding a key of its own", true, true, false,
         "the backup key cannot be made anew: the one there cannot be deleted (code 5)", "theirs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveKey();
        if (c.before) ASSERT_NO_FATAL_FAILURE(MakeLooseKey(kTheirs));
        if (c.planted) {
            HKEY sub = nullptr;
            ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                       (std::wstring(ql::kBackupKeyPath) + L"\\Planted").c_str(), 0,
                                                       nullptr, 0, KEY_READ, nullptr, &sub, nullptr));
            ::RegCloseKey(sub);
        }
        RacedKey key;
        if (c.inTheGap) key.gap = [] { MakeLooseKey(std::string()); };
        std::string made = "untouched", why;
        EXPECT_FALSE(key.Get(true, &made, &why));
        EXPECT_EQ(c.why, why);
        EXPECT_EQ("untouched", made);
        EXPECT_EQ(*c.left ? kTheirs : std::string(), Stored());
        // Nor is it taken afterwards.
        EXPECT_FALSE(ql::Win32BackupKey().Get(false, &made, &why));
        EXPECT_EQ("the backup key's permissions let others than administrators read or change it", why);
    }
    RemoveKey();
}

}  // namespace
