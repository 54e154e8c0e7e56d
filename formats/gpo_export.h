// A Group Policy object from the changes applying tweaks would make: what
// Group Policy can carry goes into the files, everything else is listed per
// id in the summary. The same files read back give what show-gpo prints.
#pragma once
#include <string>
#include <vector>

#include "platform/gpo_files.h"
#include "formats/gpo_format.h"
#include "formats/plan_text.h"
#include "platform/change_record.h"

namespace qlcli {

// Where each file lies below the GPO folder.
extern const char kGptIniFile[];
extern const char kMachinePolFile[];
extern const char kUserPolFile[];
extern const char kTemplateFile[];
extern const char kReadmeFile[];

struct GpoIdSummary {
    TweakId id = -1;
    std::vector<std::string> carried;   // the changes the files make, in words
    std::vector<std::string> leftOut;   // changes apply makes that the files cannot, with why
    std::vector<std::string> nothing;   // calls that fail on this system, with the code
    std::vector<std::string> notes;     // what depends on the computer the GPO reaches
};

struct GpoContent {
    std::vector<PolicyChange> machine;  // HKEY_LOCAL_MACHINE
    std::vector<PolicyChange> user;     // HKEY_CURRENT_USER
    std::vector<ServiceSetting> services;
    std::vector<GpoIdSummary> ids;
    bool desired = true;  // the state for any computer, not this one's difference
    bool Empty() const { return machine.empty() && user.empty() && services.empty(); }
};

// The record of apply for the ids (each change tagged with the position of
// its id), sorted into the GPO's files and the summary. desired: record is
// DesiredStateRun's, and every registry change and start type in it is
// carried whatever this computer answered; otherwise record is the dry run
// on this computer and only what takes effect here is carried.
GpoContent BuildGpo(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, bool desired);

// The summary an admin reads: per id what the GPO carries and what not.
std::string GpoSummary(const GpoContent& gpo, const LabelFn& labels);
std::string GpoReadme(const GpoContent& gpo, const std::string& summary);

// The client-side extensions the content has data for.
GptExtensions ExtensionsOf(const GpoContent& gpo);

// Writes the GPO's files into dir, gpt.ini last: the folder must not exist
// or be empty (or force). The folder and its subfolders are held open from
// the first check to the last write, so that no file lands anywhere else;
// each file is read back. *version: the version written, one above an
// earlier export's. On failure every file and folder this call made is
// removed again, what was there before stays, and *error says why.
bool WriteGpoFolder(IGpoFiles& files, const std::string& dir, bool force, const GpoContent& gpo,
                    const std::string& summary, std::uint32_t* version, std::string* error);

// What the files of a GPO folder do, read back.
struct GpoRead {
    std::uint32_t version = 0;
    bool hasMachine = false, hasUser = false, hasTemplate = false;
    std::vector<PolicyChange> machine, user;
    std::vector<ServiceSetting> services;
    // What the folder holds besides what the export writes, in UTF-8 and
    // escaped: files and folders, gpt.ini's other lines, extension names
    // that do not match the files.
    std::vector<std::string> foreign;
};

// False with a reason naming the file when a file is damaged or not one of
// ours; a missing policy file or template counts as empty. What is there
// besides goes to foreign.
bool ReadGpoFolder(IGpoFiles& files, const std::string& dir, GpoRead* out, std::string* error);
std::string GpoShowText(const GpoRead& gpo);

// The change a policy entry makes, in the words of the plan and the apply
// report ("set HKEY_LOCAL_MACHINE\... [DoReport] REG_DWORD 0x00000000 (0)").
std::string PolicyChangeText(ql::RegKey root, const PolicyChange& c);
std::string ServiceSettingText(const ServiceSetting& s);

// The next version for a folder that holds one already: both halves raised.
std::uint32_t NextGpoVersion(std::uint32_t previous);

}  // namespace qlcli
