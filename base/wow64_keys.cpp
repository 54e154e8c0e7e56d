#include "base/wow64_keys.h"

#include <vector>

#include "base/names.h"

namespace ql {

namespace {

const char kWow6432Node[] = "Wow6432Node";

// The subkeys of a classes key that each view keeps apart; the rest of the
// classes is shared.
const char* const kRedirectedClasses[] = {"CLSID", "DirectShow", "Interface", "Media Type", "MediaFoundation"};

// Keys below HKLM\SOFTWARE that both views share (with their subkeys); the
// rest of SOFTWARE is redirected. Paths below SOFTWARE.
const char* const kSharedSoftware[] = {
    "Clients",
    "Microsoft\\COM3",
    "Microsoft\\Cryptography\\Calais\\Current",
    "Microsoft\\Cryptography\\Calais\\Readers",
    "Microsoft\\Cryptography\\Services",
    "Microsoft\\CTF\\SystemShared",
    "Microsoft\\CTF\\TIP",
    "Microsoft\\DFS",
    "Microsoft\\Driver Signing",
    "Microsoft\\EnterpriseCertificates",
    "Microsoft\\EventSystem",
    "Microsoft\\MSMQ",
    "Microsoft\\Non-Driver Signing",
    "Microsoft\\Notepad\\DefaultFonts",
    "Microsoft\\OLE",
    "Microsoft\\RAS",
    "Microsoft\\RPC",
    "Microsoft\\Shared Tools\\MSInfo",
    "Microsoft\\SystemCertificates",
    "Microsoft\\TermServLicensing",
    "Microsoft\\Transaction Server",
    "Microsoft\\Windows\\CurrentVersion\\App Paths",
    "Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cursors\\Schemes",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\AutoplayHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\DriveIcons",
    "Microsoft\\Windows\\CurrentVersion\\Explorer\\KindMap",
    "Microsoft\\Windows\\CurrentVersion\\Group Policy",
    "Microsoft\\Windows\\CurrentVersion\\Policies",
    "Microsoft\\Windows\\CurrentVersion\\PreviewHandlers",
    "Microsoft\\Windows\\CurrentVersion\\Setup",
    "Microsoft\\Windows\\CurrentVersion\\Telephony\\Locations",
    "Microsoft\\Windows NT\\CurrentVersion\\Console",
    "Microsoft\\Windows NT\\CurrentVersion\\FontDpi",
    "Microsoft\\Windows NT\\CurrentVersion\\FontLink",
    "Microsoft\\Windows NT\\CurrentVersion\\FontMapper",
    "Microsoft\\Windows NT\\CurrentVersion\\Fonts",
    "Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes",
    "Microsoft\\Windows NT\\CurrentVersion\\Gre_Initialize",
    "Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options",
    "Microsoft\\Windows NT\\CurrentVersion\\LanguagePack",
    "Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
    "Microsoft\\Windows NT\\CurrentVersion\\Perflib",
    "Microsoft\\Windows NT\\CurrentVersion\\Ports",
    "Microsoft\\Windows NT\\CurrentVersion\\Print",
    "Microsoft\\Windows NT\\CurrentVersion\\ProfileList",
    "Microsoft\\Windows NT\\CurrentVersion\\Time Zones",
    "Policies",
    "RegisteredApplications",
};

using Parts = std::vector<std::string>;

// Whether parts, from index from on, begin with the names of prefix.
bool StartsWith(const Parts& parts, std::size_t from, const char* prefix) {
    const Parts want = SplitKeyPath(prefix);
    if (parts.size() - from < want.size()) return false;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (!SameName(parts[from + i], want[i])) return false;
    }
    return true;
}

// Where Wow6432Node goes for a classes key whose subkeys begin at index
// from; npos when the path stays.
std::size_t ClassesCut(const Parts& parts, std::size_t from) {
    if (parts.size() <= from) return std::string::npos;
    for (const char* name : kRedirectedClasses) {
        if (SameName(parts[from], name)) return from;
    }
    return std::string::npos;
}

std::size_t Cut(RegKey root, const Parts& p) {
    const std::size_t none = std::string::npos;
    switch (PlainRoot(root)) {
        case kLocalMachine: {
            if (p.empty() || !SameName(p[0], "SOFTWARE")) return none;
            // SOFTWARE itself: its 32-bit view is its Wow6432Node subkey,
            // where a call below a handle to it goes on.
            if (p.size() == 1) return 1;
            if (SameName(p[1], kWow6432Node)) return none;
            if (SameName(p[1], "Classes")) return ClassesCut(p, 2);
            for (const char* shared : kSharedSoftware) {
                if (StartsWith(p, 1, shared)) return none;
            }
            return 1;
        }
        case kClassesRoot:
            return ClassesCut(p, 0);
        case kCurrentUser:
            if (p.size() >= 2 && SameName(p[0], "Software") && SameName(p[1], "Classes")) return ClassesCut(p, 2);
            return none;
        case kUsers:
            // HKU\<user>\Software\Classes, and its other name HKU\<user>_Classes.
            if (p.size() >= 3 && SameName(p[1], "Software") && SameName(p[2], "Classes")) return ClassesCut(p, 3);
            if (!p.empty() && p[0].size() > 8 && SameName(p[0].substr(p[0].size() - 8), "_Classes")) {
                return ClassesCut(p, 1);
            }
            return none;
        default:
            return none;
    }
}

}  // namespace

std::string Wow64Path32(RegKey root, const std::string& path) {
    Parts parts = SplitKeyPath(path);
    const std::size_t cut = Cut(root, parts);
    if (cut == std::string::npos) return path;
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(cut), kWow6432Node);
    std::string joined;
    for (const std::string& part : parts) joined += (joined.empty() ? "" : "\\") + part;
    return joined;
}

bool IsRedirected(RegKey root, const std::string& path) {
    return Cut(root, SplitKeyPath(path)) != std::string::npos;
}

}  // namespace ql
