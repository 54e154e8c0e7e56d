#include "platform/win32/win32_backup_key.h"

#include <windows.h>

#include <vector>

#include "platform/win32/admin_only.h"

namespace ql {

const wchar_t kBackupKeyPath[] = L"SOFTWARE\\Quietlynx\\Backup";
const wchar_t kBackupKeyValue[] = L"Key";

namespace {

constexpr DWORD kKeyBytes = 32;
// Any of these held by someone else lets them read the key or put their own.
constexpr DWORD kSecretRights = KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE | WRITE_DAC |
                                WRITE_OWNER | GENERIC_READ | GENERIC_WRITE | GENERIC_ALL;

struct Key {
    HKEY h = nullptr;
    ~Key() {
        if (h) ::RegCloseKey(h);
    }
};

std::string Code(LONG r) { return " (code " + std::to_string(r) + ")"; }

bool Protected(HKEY key) {
    DWORD size = 0;
    ::RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, &size);
    if (size == 0) return false;
    std::vector<BYTE> sd(size);
    if (::RegGetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, sd.data(), &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    return ql::OnlyAdministratorsHold(sd.data(), kSecretRights);
}

bool ReadKeyBytes(HKEY key, std::string* out) {
    BYTE data[kKeyBytes + 1] = {};
    DWORD type = 0, size = sizeof data;
    if (::RegQueryValueExW(key, kBackupKeyValue, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        type != REG_BINARY || size != kKeyBytes) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(data), kKeyBytes);
    return true;
}

bool RandomBytes(std::string* out) {
    // RtlGenRandom, exported by advapi32 since Windows XP under this name.
    using Gen = BOOLEAN(WINAPI*)(PVOID, ULONG);
    const auto gen = reinterpret_cast<Gen>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "SystemFunction036")));
    std::string bytes(kKeyBytes, '\0');
    if (!gen || !gen(&bytes[0], kKeyBytes)) return false;
    *out = bytes;
    return true;
}

// The key's permissions, given to it as it is made (and, where the system
// took none, set once on the new key).
struct AdminsOnly : AdminsOnlyDescriptor {
    AdminsOnly() : AdminsOnlyDescriptor(KEY_ALL_ACCESS, 0) {}
    LONG ApplyTo(HKEY key) {
        return ::RegSetKeySecurity(key, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, Descriptor());
    }
};

// Makes the key, which is not there, with the permissions of security given
// as it is made, and its bytes.
bool MakeKey(AdminsOnly& security, std::string* out, std::string* why) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, security.Descriptor(), FALSE};
    Key key;
    DWORD disposition = 0;
    LONG r = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kBackupKeyPath, 0, nullptr, 0,
                               KEY_QUERY_VALUE | KEY_SET_VALUE | READ_CONTROL | WRITE_DAC | WRITE_OWNER, &sa, &key.h,
                               &disposition);
    if (r != ERROR_SUCCESS) {
        *why = "the backup key cannot be made" + Code(r);
        return false;
    }
    // A key there now was made by someone else since the old one was found
    // missing or deleted, with their permissions and perhaps their handles.
    if (disposition != REG_CREATED_NEW_KEY) {
        *why = "someone else made a backup key while this one was being made; it is not used";
        return false;
    }
    // Wine gives a new key its default permissions instead of the ones
    // asked for. Where those, too, let no one but administrators and SYSTEM
    // open it, no one else holds a handle to it, and ours are put on it
    // before its bytes are written; where they let others in, it is not used.
    if (!Protected(key.h)) {
        *why = "the backup key was not made with the permissions asked for; it is not used";
        return false;
    }
    r = security.ApplyTo(key.h);
    if (r != ERROR_SUCCESS) {
        *why = "the backup key's permissions cannot be set" + Code(r);
        return false;
    }
    if (!Protected(key.h)) {
        *why = "the backup key's permissions do not read back as set";
        return false;
    }
    std::string bytes;
    if (!RandomBytes(&bytes)) {
        *why = "no random bytes for the backup key" + Code(static_cast<LONG>(::GetLastError()));
        return false;
    }
    r = ::RegSetValueExW(key.h, kBackupKeyValue, 0, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                         kKeyBytes);
    if (r != ERROR_SUCCESS || !ReadKeyBytes(key.h, out) || *out != bytes) {
        *why = "the backup key cannot be written" + Code(r);
        return false;
    }
    return true;
}

}  // namespace

bool Win32BackupKey::Get(bool create, std::string* out, std::string* why) {
    LONG found = ERROR_SUCCESS;
    {
        Key key;
        found = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kBackupKeyPath, 0, KEY_QUERY_VALUE | READ_CONTROL, &key.h);
        const bool isProtected = found == ERROR_SUCCESS && Protected(key.h);
        if (isProtected && ReadKeyBytes(key.h, out)) return true;
        if (!create) {
            if (found == ERROR_FILE_NOT_FOUND) {
                *why = "there is no backup key on this computer";
            } else if (found != ERROR_SUCCESS) {
                *why = "the backup key cannot be read" + Code(found);
            } else if (!isProtected) {
                *why = "the backup key's permissions let others than administrators read or change it";
            } else {
                *why = "the backup key is not 32 bytes";
            }
            return false;
        }
    }
    // A key that others could read or replace is worth nothing, and so is
    // every handle they opened on it meanwhile: tightening its permissions
    // would leave those handles reading and writing. The key is deleted (an
    // old handle then reaches a deleted key, never the new one) and made
    // anew with its permissions given as it is made, so that no one else
    // can open it before its bytes are written.
    AdminsOnly security;
    if (!security.Ok()) {
        *why = "the backup key's permissions cannot be built" + Code(static_cast<LONG>(::GetLastError()));
        return false;
    }
    bool deleted = false;
    if (found != ERROR_FILE_NOT_FOUND) {
        const LONG r = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kBackupKeyPath);
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) {
            *why = "the backup key cannot be made anew: the one there cannot be deleted" + Code(r);
            return false;
        }
        deleted = r == ERROR_SUCCESS;
    }
    Renewing();
    if (MakeKey(security, out, why)) return true;
    if (deleted) *why += "; the backup key that was there, which could not be trusted, is deleted";
    return false;
}

}  // namespace ql
