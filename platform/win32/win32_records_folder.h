// The records folder on Windows: the common application data folder as the
// shell names it (%ALLUSERSPROFILE%\Application Data on XP, %ProgramData%
// from Vista on), asked of shell32 loaded from the system folder.
#pragma once
#include <string>

#include "platform/records_folder.h"

namespace ql {

class Win32RecordsFolder : public IRecordsFolder {
public:
    // The records in base\Quietlynx instead of the common application data
    // folder (the tests name a folder of their own).
    explicit Win32RecordsFolder(std::wstring base = std::wstring()) : m_base(std::move(base)) {}
    RecordsResult Open(std::string* path, std::string* why) override;
    RecordsResult Find(std::string* path, std::string* why) override;
    std::string FileRefusal(const std::string& name) override;
    std::vector<std::string> Names() override;

private:
    RecordsResult Reach(bool make, std::string* path, std::string* why);

    std::wstring m_base;
    std::wstring m_folder;  // once opened
};

// Why the file or folder is not the administrators' alone: a link, or its
// permissions let someone else change it; empty when it is theirs alone.
// "missing" when it is not there.
std::string NotAdministratorsAlone(const std::wstring& path, bool folder);

}  // namespace ql
