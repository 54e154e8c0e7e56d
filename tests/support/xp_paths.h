// Registry paths of a Windows XP installation that tests prepare and check.
// Spelt out here rather than taken from the catalog, so that a wrong path in
// the catalog shows up as a failing test.
#pragma once

namespace qltest::xppath {

inline constexpr char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
inline constexpr char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
inline constexpr char kWebcheck[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck";
inline constexpr char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
inline constexpr char kInetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
inline constexpr char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
inline constexpr char kExplorerAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
inline constexpr char kMemoryManagement[] =
    "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
inline constexpr char kOutlookExpress[] = "Software\\Microsoft\\Outlook Express";
inline constexpr char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kMessengerServer[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}\\LocalServer32";
inline constexpr char kAlexaParent[] = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
inline constexpr char kAlexa[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
inline constexpr char kCurrentVersion[] = "Software\\Microsoft\\Windows\\CurrentVersion";
inline constexpr char kGroupPolicyObjects[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects";
inline constexpr char kPschedLocal[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LocalMachine\\Software\\"
    "Policies\\Microsoft\\Windows\\Psched";
inline constexpr char kPschedLokal[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LokalMachine\\Software\\"
    "Policies\\Microsoft\\Windows\\Psched";
inline constexpr char kPolicyWindowsLocal[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy Objects\\LocalMachine\\Software\\"
    "Policies\\Microsoft\\Windows";
inline constexpr char kUserPolicies[] = "Software\\Policies\\Microsoft";
inline constexpr char kDefaultPolicies[] = ".DEFAULT\\Software\\Policies\\Microsoft";
inline constexpr char kOfficeUser[] = "Software\\Policies\\Microsoft\\Office\\10.0\\Common";
inline constexpr char kOfficeDefault[] = ".Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common";
inline constexpr char kOfficeInstall[] = "Software\\Microsoft\\Office\\10.0\\Common\\InstallRoot";
inline constexpr char kWindowsNt[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
inline constexpr char kOfficePolicyUser[] = "Software\\Policies\\Microsoft\\Office";
inline constexpr char kOfficePolicyDefault[] = ".DEFAULT\\Software\\Policies\\Microsoft\\Office";
inline constexpr char kMessengerClass[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}";

}  // namespace qltest::xppath
