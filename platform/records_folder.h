// The companion's own records: one folder, Quietlynx in the common
// application data folder, that only SYSTEM and the Administrators may
// change. What a changing run keeps there (its backup, the log) is read back
// by later runs as administrator, so a folder or file anyone else could have
// written, or one that is a link to somewhere else, is not used at all.
#pragma once
#include <string>
#include <vector>

namespace ql {

enum class RecordsResult { Ok, Refused, Failed };

class IRecordsFolder {
public:
    virtual ~IRecordsFolder() = default;
    // The folder, made where it is missing with its permissions set as it is
    // made: owned by the Administrators, SYSTEM and the Administrators alone
    // with full control, passed on to what is made in it, nothing taken from
    // the folder above. Ok with its name in *path (no separator at the end);
    // Refused when the folder there is a link, or someone else may change it
    // (*why says which); Failed when it cannot be found or made (*why).
    virtual RecordsResult Open(std::string* path, std::string* why) = 0;
    // The folder as it is, made by no one (for the commands that change
    // nothing): Failed when it is not there, else as Open.
    virtual RecordsResult Find(std::string* path, std::string* why) = 0;
    // Why the file of that name in the folder is not to be used: a link, or
    // someone else may change it; empty when it may be used or is not there.
    virtual std::string FileRefusal(const std::string& name) = 0;
    // The names of the files in the opened folder, in no order.
    virtual std::vector<std::string> Names() = 0;
};

}  // namespace ql
