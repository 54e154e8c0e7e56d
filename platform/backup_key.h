// This computer's backup key: random bytes that only administrators and
// SYSTEM can read or change. The backups' authentication line is made with
// it, so that undo acts only on a file this computer's apply wrote.
#pragma once
#include <string>

namespace ql {

class IBackupKey {
public:
    virtual ~IBackupKey() = default;
    // The key; with create, one is made when there is none (or when the one
    // there could have been read or replaced by others). False with *why
    // ("there is no backup key on this computer", ...).
    virtual bool Get(bool create, std::string* key, std::string* why) = 0;
};

}  // namespace ql
