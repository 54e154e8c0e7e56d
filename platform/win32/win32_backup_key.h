// This computer's backup key in the registry: 32 random bytes in
// HKEY_LOCAL_MACHINE\SOFTWARE\Quietlynx\Backup [Key], in a key owned by the
// Administrators group whose protected DACL lets only administrators and
// SYSTEM in.
#pragma once
#include "platform/backup_key.h"

namespace ql {

extern const wchar_t kBackupKeyPath[];   // L"SOFTWARE\\Quietlynx\\Backup"
extern const wchar_t kBackupKeyValue[];  // L"Key"

class Win32BackupKey : public IBackupKey {
public:
    bool Get(bool create, std::string* key, std::string* why) override;
};

}  // namespace ql
