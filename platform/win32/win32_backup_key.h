// This computer's backup key in the registry: 32 random bytes in
// HKEY_LOCAL_MACHINE\SOFTWARE\Quietlynx\Backup [Key], in a key owned by the
// Administrators group whose protected DACL lets only administrators and
// SYSTEM in. A key that lets others in, or holds no 32 bytes, is deleted and
// made anew with its permissions given as it is made, never mended in place.
#pragma once
#include "platform/backup_key.h"

namespace ql {

extern const wchar_t kBackupKeyPath[];   // L"SOFTWARE\\Quietlynx\\Backup"
extern const wchar_t kBackupKeyValue[];  // L"Key"

class Win32BackupKey : public IBackupKey {
public:
    bool Get(bool create, std::string* key, std::string* why) override;

protected:
    // Just before a new key is made, the old one (if any) deleted: where a
    // test makes a key in the gap, or writes through a handle to the old
    // one, as someone racing the renewal would.
    virtual void Renewing() {}
};

}  // namespace ql
