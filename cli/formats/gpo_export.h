// A Group Policy object from the changes applying tweaks would make: what
// Group Policy can carry goes into the files, everything else is listed per
// id in the summary. The same files read back give what show-gpo prints.
// Records to file bytes and bytes to what they do; the command that writes
// and reads the folder keeps the file system.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/gpo_format.h"
#include "cli/formats/plan_text.h"
#include "base/change_record.h"

namespace qlcli {

// Where each file lies below the GPO folder.
extern const char kGptIniFile[];
extern const char kMachinePolFile[];
extern const char kUserPolFile[];
extern const char kTemplateFile[];
extern const char kReadmeFile[];
// The folders an export makes below the GPO folder, each after the one it
// lies in.
constexpr std::size_t kGpoSubfolderCount = 5;
extern const char* const kGpoSubfolders[kGpoSubfolderCount];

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
GpoContent BuildGpo(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, bool desired,
                    const TweakTexts& texts);

// The summary an admin reads: per id what the GPO carries and what not.
std::string GpoSummary(const GpoContent& gpo, const TweakTexts& texts);
std::string GpoReadme(const GpoContent& gpo, const std::string& summary);

// The client-side extensions the content has data for.
GptExtensions ExtensionsOf(const GpoContent& gpo);

// The version an export writes: one above that of the folder's earlier
// gpt.ini (null: none), the first version when there is none or it does
// not read.
std::uint32_t GpoVersionOver(const std::string* earlierGptIni);

// One file of the GPO as it is written: its place below the folder and its
// bytes.
struct GpoFileBytes {
    const char* name;
    std::string bytes;
};
// Every file of the GPO in the order they are written, gpt.ini last.
std::vector<GpoFileBytes> GpoFilesOf(const GpoContent& gpo, const std::string& summary, std::uint32_t version);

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

// A file of a GPO folder as it was read.
enum class GpoPartState { Missing, Present, Unreadable };
struct GpoPart {
    GpoPartState state = GpoPartState::Missing;
    std::string bytes;  // Present
};
// One file or folder below the GPO folder: its path relative to it (empty
// for the folder itself). A link (symbolic link, junction or other reparse
// point) is listed as itself and not entered.
struct GpoFolderEntry {
    std::string path;
    bool folder = false;
    bool link = false;
};
// What a GPO folder held: its four files and, when it could be listed,
// everything in it.
struct GpoFolderBytes {
    GpoPart gptIni, machinePol, userPol, securityTemplate;
    bool listed = false;
    std::vector<GpoFolderEntry> entries;
};

// False with a reason naming the file when a file is damaged, cannot be
// read or is not one of ours; a missing policy file or template counts as
// empty. What is there besides goes to foreign.
bool ReadGpo(const GpoFolderBytes& folder, GpoRead* out, std::string* error);
std::string GpoShowText(const GpoRead& gpo);

// The change a policy entry makes, in the words of the plan and the apply
// report ("set HKEY_LOCAL_MACHINE\... [DoReport] REG_DWORD 0x00000000 (0)").
std::string PolicyChangeText(ql::RegKey root, const PolicyChange& c);
std::string ServiceSettingText(const ServiceSetting& s);

// The next version for a folder that holds one already: both halves raised.
std::uint32_t NextGpoVersion(std::uint32_t previous);

}  // namespace qlcli
