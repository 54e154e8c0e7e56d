// The files of a Group Policy object's file-system part that the companion
// writes and reads back: the registry policy files (Registry.pol), the
// security template (GptTmpl.inf) with the services' start types, and
// gpt.ini. Texts inside the program are Windows-1252; the files are UTF-16LE
// (gpt.ini is plain ASCII). Readers take any bytes and never trust a length
// they have not checked against the data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/reg_text.h"

namespace qlcli {

enum class PolicyKind {
    SetValue,     // key, name, type, data
    DeleteValue,  // key, name
    CreateKey,    // key: the key alone, without a value
    DeleteKey,    // key: the key deleted, with everything below it
};

// One registry change as a policy file carries it. Root-less: the file's
// place (Machine or User) gives the root. Text data is Windows-1252 bytes
// with their terminating zero, as the engine writes them.
struct PolicyChange {
    PolicyKind kind = PolicyKind::SetValue;
    std::string key;
    std::string name;
    std::uint32_t type = 0;
    Bytes data;
    bool operator==(const PolicyChange& o) const {
        return kind == o.kind && key == o.key && name == o.name && type == o.type && data == o.data;
    }
};

// A service's start type as a security template sets it; acl is the
// security descriptor to apply, empty for none (the service keeps its own).
struct ServiceSetting {
    std::string name;
    std::uint32_t startType = 0;
    std::string acl;
    bool operator==(const ServiceSetting& o) const {
        return name == o.name && startType == o.startType && acl == o.acl;
    }
};

// Why a change cannot stand in a policy file; "" when it can.
std::string PolicyProblem(const PolicyChange& c);
std::string ServiceProblem(const ServiceSetting& s);

// Registry.pol: the "PReg" signature, version 1, then one entry per change.
// Every change must have passed PolicyProblem.
std::string WriteRegistryPol(const std::vector<PolicyChange>& changes);
// False with a reason (and the byte offset) for anything that is not such a
// file or holds an instruction this program does not write.
bool ReadRegistryPol(const std::string& bytes, std::vector<PolicyChange>* out, std::string* error);

// GptTmpl.inf with [Unicode], [Version] and, when there are services,
// [Service General Setting].
std::string WriteSecurityTemplate(const std::vector<ServiceSetting>& services);
bool ReadSecurityTemplate(const std::string& bytes, std::vector<ServiceSetting>* out, std::string* error);

// gpt.ini: [General] with Version=N (the upper 16 bits count the user
// part's versions, the lower 16 the machine part's) and the client-side
// extensions the files have data for, as the Group Policy engine reads them
// to decide which extensions to call: gPCMachineExtensionNames and
// gPCUserExtensionNames, each "[{CSE}{tool}...]" per extension, sorted by
// the extension's GUID, its tool extensions sorted behind it.
struct GptExtensions {
    bool machineRegistry = false;  // Machine\Registry.pol has entries
    bool userRegistry = false;     // User\Registry.pol has entries
    bool security = false;         // GptTmpl.inf sets services
};
std::string MachineExtensionNames(const GptExtensions& e);
std::string UserExtensionNames(const GptExtensions& e);
std::string WriteGptIni(std::uint32_t version, const GptExtensions& extensions);

struct GptIni {
    std::uint32_t version = 0;
    bool hasMachineNames = false, hasUserNames = false;
    std::string machineNames, userNames;
    // Every line that is not one of ours, with its number: other sections
    // and keys, a key given twice (the system reads the first).
    std::vector<std::string> foreign;
};
// Version as the system reads it: the first in [General]. False when there
// is none, or it is not a number.
bool ReadGptIni(const std::string& bytes, GptIni* out, std::string* error);
bool ReadGptIni(const std::string& bytes, std::uint32_t* version, std::string* error);

// Windows-1252 text to UTF-16LE bytes and back; the back way fails on a
// character that Windows-1252 does not have.
std::string Utf16From1252(const std::string& text);
bool Cp1252FromUtf16(const std::u16string& text, std::string* out);

}  // namespace qlcli
