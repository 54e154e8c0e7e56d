#include "engine/catalog.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/service_manager.h"

namespace ql {

namespace {

const unsigned char kByteZero[1] = {0x00};
const unsigned char kDword0[4] = {0, 0, 0, 0};
const unsigned char kDword1[4] = {1, 0, 0, 0};
const unsigned char kDword2[4] = {2, 0, 0, 0};
const unsigned char kNoSync[7] = {'N', 'o', 'S', 'y', 'n', 'c', 0};
const unsigned char kNtp[4] = {'N', 't', 'p', 0};

// Paths that several places share, each spelt here once.
#define QL_CURRENT_VERSION "Software\\Microsoft\\Windows\\CurrentVersion"
#define QL_POLICIES "Software\\Policies\\Microsoft"
#define QL_GPO_WINDOWS(machine) \
    QL_CURRENT_VERSION "\\Group Policy Objects\\" machine "\\Software\\Policies\\Microsoft\\Windows"
#define QL_PSCHED "Psched"
#define QL_OFFICE_COMMON "Office\\10.0\\Common"
#define QL_IE_EXTENSIONS "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions"
#define QL_ALEXA "{c95fe080-8f5d-11d2-a20b-00aa003c157a}"

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kWebcheck[] = QL_CURRENT_VERSION "\\Webcheck";
const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kInetSettings[] = QL_CURRENT_VERSION "\\Internet Settings";
const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kExplorerAdvanced[] = QL_CURRENT_VERSION "\\Explorer\\Advanced";
const char kMemoryManagement[] =
    "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kOutlookExpress[] = "Software\\Microsoft\\Outlook Express";
const char kExtensions[] = QL_IE_EXTENSIONS;
const char kAlexaKeyText[] = QL_IE_EXTENSIONS "\\" QL_ALEXA;
const char kCurrentVersion[] = QL_CURRENT_VERSION;
const char kRunKeyText[] = QL_CURRENT_VERSION "\\Run";
const char kRunValueName[] = "MSMSGS";
const char kMessengerServer[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}\\LocalServer32";
const char kPschedParentLocal[] = QL_GPO_WINDOWS("LocalMachine");
const char kPschedParentLokal[] = QL_GPO_WINDOWS("LokalMachine");
const char kPschedLocal[] = QL_GPO_WINDOWS("LocalMachine") "\\" QL_PSCHED;
const char kPschedLokal[] = QL_GPO_WINDOWS("LokalMachine") "\\" QL_PSCHED;
const char kPschedValueName[] = "NonBestEffortLimit";
const char kPoliciesUser[] = QL_POLICIES;
const char kPoliciesDefault[] = ".DEFAULT\\" QL_POLICIES;
const char kOfficeUser[] = QL_POLICIES "\\" QL_OFFICE_COMMON;
// The same key as the chain below HKU\.DEFAULT makes, in the letter case its writes use.
const char kOfficeDefault[] = ".Default\\" QL_POLICIES "\\" QL_OFFICE_COMMON;
const char kNeverUpload[] = "DWNeverUpload";
const char kNoExternalUrl[] = "DWNoExternalURL";
const char kNoFileCollection[] = "DWNoFileCollection";
const char kNoSecondLevel[] = "DWNoSecondLevelCollection";

// The policies of Windows 10 and 11, each key below Software\Policies\Microsoft\Windows.
#define QL_WINDOWS_POLICY(name) QL_POLICIES "\\Windows\\" name
const char kDataCollection[] = QL_WINDOWS_POLICY("DataCollection");
const char kAdvertisingInfo[] = QL_WINDOWS_POLICY("AdvertisingInfo");
const char kCloudContent[] = QL_WINDOWS_POLICY("CloudContent");
const char kLocationAndSensors[] = QL_WINDOWS_POLICY("LocationAndSensors");
const char kWindowsSearch[] = QL_WINDOWS_POLICY("Windows Search");
const char kSystemPolicies[] = QL_WINDOWS_POLICY("System");
const char kWindowsCopilot[] = QL_WINDOWS_POLICY("WindowsCopilot");
const char kWindowsAi[] = QL_WINDOWS_POLICY("WindowsAI");
const char kMaps[] = QL_WINDOWS_POLICY("Maps");

const char kMessengerMissing[] =
    "Der MS Messenger ist auf diesem System nicht installiert, somit kann diese Funktion nicht "
    "r\xFC"
    "ckg\xE4"
    "ngig gemacht werden.";
// Messenger's program path is copied into its start entry through a buffer
// of this size, all of which is written.
constexpr std::uint32_t kMessengerPathSize = 128;

// The view of each place, and why. HKEY_CURRENT_USER\Software and the
// profiles below HKEY_USERS are not redirected (only their Software\Classes
// keeps some keys apart), nor is HKLM\SYSTEM: Shared. Below HKLM\SOFTWARE
// every key not on Windows' list of shared keys is redirected.
using V = PlaceView;
// Media Player's preferences live in the user's profile: HKCU, not redirected.
constexpr V kPrefsView = V::Shared;
// Error reporting is Windows' own (the reporting service and the fault
// handler run as 64-bit programs on 64-bit Windows); the key is redirected.
constexpr V kErrorReportingView = V::Bits64;
// Internet Explorer's per-user settings: HKCU, not redirected, and read by
// the 32-bit and the 64-bit browser alike.
constexpr V kWebcheckView = V::Shared;
constexpr V kIeMainView = V::Shared;
constexpr V kInetSettingsView = V::Shared;
// HKLM\SYSTEM is not redirected.
constexpr V kTerminalServerView = V::Shared;
constexpr V kW32TimeParamsView = V::Shared;
constexpr V kMemoryManagementView = V::Shared;
// The balloon tips are the notification area's, a part of the 64-bit
// Explorer; Explorer\Advanced is redirected (only AutoplayHandlers,
// DriveIcons and KindMap below Explorer are shared).
constexpr V kExplorerAdvancedView = V::Bits64;
// Outlook Express is part of 64-bit Windows XP as a 64-bit program, the one
// mail links and the Start menu start; its key is redirected.
constexpr V kOutlookExpressView = V::Bits64;
// Browser extensions are listed per view: the 32-bit and the 64-bit Internet
// Explorer each load the ones of their own view, so the extension is
// removed from both.
constexpr V kAlexaViewOf = V::Both;
// HKCU\Software\...\Run is not redirected.
constexpr V kRunViewOf = V::Shared;
// Messenger is a 32-bit program: its installer registers its server in the
// 32-bit view of the redirected CLSID key, and the same 32-bit section
// removes it.
constexpr V kMessengerServerViewOf = V::Bits32;
// The local policy objects of tweak 26 and the Office policies of tweak 27
// are below HKCU and HKU\.DEFAULT: not redirected.
constexpr V kPolicyView = V::Shared;
// Windows' own record of its folder is the 64-bit view's (the 32-bit view
// holds a copy with the same folder).
constexpr V kWindowsNtViewOf = V::Bits64;
// Office XP exists as a 32-bit program only; its setup records itself in
// the 32-bit view.
constexpr V kOfficeInstallViewOf = V::Bits32;
// The machine policies of Windows 10 and 11 are read by Windows itself, a
// 64-bit system on 64-bit Windows (the policy client, the diagnostic data,
// search, location and clipboard services, Explorer). Windows lists
// SOFTWARE\Policies among the keys both views share (and Wine shares it
// too); the engine reaches them in the 64-bit view all the same, the one
// those readers use, so that they are where Windows reads them also on a
// system that kept the views apart.
constexpr V kMachinePolicyView = V::Bits64;
// The user policies (tailored experiences, Copilot, Recall) are below
// HKCU\Software, which is not redirected.
constexpr V kUserPolicyView = V::Shared;

constexpr Place kPrefsPlace{kCurrentUser, kPrefsView, kPrefs};
constexpr Place kErrorReportingPlace{kLocalMachine, kErrorReportingView, kErrorReporting};
constexpr Place kWebcheckPlace{kCurrentUser, kWebcheckView, kWebcheck};
constexpr Place kIeMainPlace{kCurrentUser, kIeMainView, kIeMain};
constexpr Place kInetSettingsPlace{kCurrentUser, kInetSettingsView, kInetSettings};
constexpr Place kTerminalServerPlace{kLocalMachine, kTerminalServerView, kTerminalServer};
constexpr Place kW32TimePlace{kLocalMachine, kW32TimeParamsView, kW32TimeParams};
constexpr Place kExplorerAdvancedPlace{kLocalMachine, kExplorerAdvancedView, kExplorerAdvanced};
constexpr Place kMemoryManagementPlace{kLocalMachine, kMemoryManagementView, kMemoryManagement};
constexpr Place kOutlookExpressPlace{kLocalMachine, kOutlookExpressView, kOutlookExpress};
constexpr Place kExtensionsPlace{kLocalMachine, kAlexaViewOf, kExtensions};
constexpr Place kAlexaPlace{kLocalMachine, kAlexaViewOf, kAlexaKeyText};
constexpr Place kRunPlace{kCurrentUser, kRunViewOf, kRunKeyText};
constexpr Place kMessengerServerPlace{kClassesRoot, kMessengerServerViewOf, kMessengerServer};
constexpr Place kCurrentVersionPlace{kCurrentUser, kPolicyView, kCurrentVersion};
constexpr Place kPschedLocalPlace{kCurrentUser, kPolicyView, kPschedLocal};
constexpr Place kPschedLokalPlace{kCurrentUser, kPolicyView, kPschedLokal};
constexpr Place kPschedParentLocalPlace{kCurrentUser, kPolicyView, kPschedParentLocal};
constexpr Place kPschedParentLokalPlace{kCurrentUser, kPolicyView, kPschedParentLokal};
constexpr Place kPoliciesUserPlace{kCurrentUser, kPolicyView, kPoliciesUser};
constexpr Place kPoliciesDefaultPlace{kUsers, kPolicyView, kPoliciesDefault};
constexpr Place kOfficeUserPlace{kCurrentUser, kPolicyView, kOfficeUser};
constexpr Place kOfficeDefaultPlace{kUsers, kPolicyView, kOfficeDefault};
constexpr Place kPoliciesMachinePlace{kLocalMachine, kMachinePolicyView, kPoliciesUser};
constexpr Place kDataCollectionPlace{kLocalMachine, kMachinePolicyView, kDataCollection};
constexpr Place kAdvertisingInfoPlace{kLocalMachine, kMachinePolicyView, kAdvertisingInfo};
constexpr Place kCloudContentPlace{kCurrentUser, kUserPolicyView, kCloudContent};
constexpr Place kLocationPlace{kLocalMachine, kMachinePolicyView, kLocationAndSensors};
constexpr Place kWindowsSearchPlace{kLocalMachine, kMachinePolicyView, kWindowsSearch};
constexpr Place kSystemPoliciesPlace{kLocalMachine, kMachinePolicyView, kSystemPolicies};
constexpr Place kWindowsCopilotPlace{kCurrentUser, kUserPolicyView, kWindowsCopilot};
constexpr Place kWindowsAiPlace{kCurrentUser, kUserPolicyView, kWindowsAi};
constexpr Place kMapsPlace{kLocalMachine, kMachinePolicyView, kMaps};
constexpr Place kNoPlace{0, V::Shared, nullptr};  // steps that touch no key

// How each operation walks its steps (Flow) and what it returns (Result).
constexpr Rule kEach{Flow::Each, Result::Outcome};
constexpr Rule kAny{Flow::Any, Result::Outcome};
constexpr Rule kInTurn{Flow::InTurn, Result::Outcome};
constexpr Rule kUntilOne{Flow::UntilOne, Result::Outcome};
constexpr Rule kDone{Flow::Each, Result::True};
constexpr Rule kDoneInTurn{Flow::InTurn, Result::True};
constexpr Rule kNever{Flow::Each, Result::False};

using K = TweakKind;
using N = Needs;
// The rules of a registry-value tweak and of a service tweak.
#define QL_VALUE_RULES {kEach, kInTurn, kEach}
#define QL_SERVICE_RULES {kDone, kInTurn, kDone}

// Columns: id, label string, kind, tree category (kCategoryStrings, 0 for
// none), what it needs, and the rules of apply, query and restore. In
// rising numbers: the last one is kLastTweak.
constexpr CatalogEntry kCatalog[] = {
    {0, 27, K::KeyDeletion, 34, N::Nothing, {kAny, kInTurn, kNever}},
    {1, 2, K::RegistryValue, 1, N::Nothing, QL_VALUE_RULES},
    {2, 3, K::RegistryValue, 1, N::Nothing, QL_VALUE_RULES},
    {3, 4, K::RegistryValue, 1, N::Nothing, QL_VALUE_RULES},
    {4, 6, K::RegistryValue, 5, N::Nothing, QL_VALUE_RULES},
    {5, 7, K::RegistryValue, 5, N::Nothing, QL_VALUE_RULES},
    {6, 10, K::RegistryValue, 9, N::Nothing, QL_VALUE_RULES},
    {7, 11, K::RegistryValue, 9, N::Nothing, QL_VALUE_RULES},
    {8, 13, K::RegistryValue, 9, N::Nothing, QL_VALUE_RULES},
    {9, 16, K::Service, 15, N::Service, QL_SERVICE_RULES},
    {10, 17, K::Service, 15, N::Service, QL_SERVICE_RULES},
    {11, 18, K::Service, 15, N::Service, QL_SERVICE_RULES},
    {12, 26, K::Service, 15, N::Service, QL_SERVICE_RULES},
    {13, 35, K::NoAction, 19, N::DoesNothing, {kNever, kNever, kNever}},
    {14, 20, K::ValueDeletion, 19, N::Messenger, {kEach, kInTurn, kInTurn}},
    {15, 21, K::Program, 19, N::Nothing, {kDone, kInTurn, kNever}},
    {16, 22, K::Program, 34, N::Professional, {kDoneInTurn, kInTurn, kNever}},
    {19, 8, K::RegistryValue, 34, N::Nothing, QL_VALUE_RULES},
    {21, 12, K::RegistryValue, 34, N::Nothing, QL_VALUE_RULES},
    {22, 28, K::RegistryValue, 34, N::Nothing, QL_VALUE_RULES},
    {23, 29, K::RegistryValue, 34, N::Nothing, QL_VALUE_RULES},
    {24, 30, K::RegistryValue, 34, N::Nothing, QL_VALUE_RULES},
    {25, 0, K::Service, 0, N::Service, QL_SERVICE_RULES},
    // Apply reports false although the value was written; restore false always.
    {26, 36, K::Policy, 34, N::Nothing, {kNever, kUntilOne, kNever}},
    {27, 37, K::Policy, 34, N::OfficeXp, {kDoneInTurn, kInTurn, kInTurn}},
    // The policies of Windows 10 and 11: each sets one DWORD of a documented
    // Group Policy setting, and restore deletes it (not configured, the
    // setting is Windows' own default). Their policies, ADMX files and
    // sources are beside their steps below.
    {28, 56, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {29, 57, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {30, 58, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {31, 59, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {32, 60, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {33, 61, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {34, 62, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {35, 63, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {36, 64, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {37, 65, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {38, 66, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {39, 67, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
    {40, 68, K::Policy, 55, N::Windows11, QL_VALUE_RULES},
    {41, 69, K::Policy, 55, N::Windows11, QL_VALUE_RULES},
    {42, 70, K::Policy, 55, N::Windows10, QL_VALUE_RULES},
};

constexpr TweakId kCatalogsLast = kCatalog[sizeof kCatalog / sizeof kCatalog[0] - 1].id;
static_assert(kCatalogsLast < kTweakSlots, "raise kTweakSlots (base/tweak_id.h): a tweak number is beyond its room");

using O = Operation;
using S = StepKind;

constexpr Step Row(TweakId id, O op, S kind, const Place& p, const char* value, std::uint32_t type = 0,
                   const unsigned char* data = nullptr, std::uint32_t size = 0, std::uint32_t number = 0,
                   const char* text = nullptr) {
    return Step{id, op, kind, p.root, p.view, p.key, value, type, data, size, number, text};
}
constexpr Step Set(TweakId id, O op, const Place& p, const char* value, std::uint32_t type,
                   const unsigned char* data, std::uint32_t size) {
    return Row(id, op, S::SetValue, p, value, type, data, size);
}
constexpr Step Compare(TweakId id, const Place& p, const char* value, std::uint32_t kind, std::uint32_t number,
                       const char* text) {
    return Row(id, O::Query, S::CompareValue, p, value, kind, nullptr, 0, number, text);
}
constexpr Step Absent(TweakId id, const Place& p, const char* value) {
    return Row(id, O::Query, S::ValueAbsent, p, value);
}
constexpr Step Delete(TweakId id, O op, const Place& p, const char* value) {
    return Row(id, op, S::DeleteValue, p, value);
}
constexpr Step DeleteKey(TweakId id, O op, const Place& parent, const char* subkey) {
    return Row(id, op, S::DeleteKey, parent, subkey);
}
// Opens base and creates every key on the way to made.
constexpr Step Chain(TweakId id, O op, const Place& base, const char* made) {
    return Row(id, op, S::KeyChain, base, made);
}
constexpr Step Read(TweakId id, O op, const Place& p, const char* value, std::uint32_t size,
                    const char* missing) {
    return Row(id, op, S::ReadText, p, value, 0, nullptr, size, 0, missing);
}
constexpr Step Service(TweakId id, O op, S kind, StartType type = StartType::Unknown) {
    return Row(id, op, kind, kNoPlace, nullptr, static_cast<std::uint32_t>(type));
}
constexpr Step Program(TweakId id, SystemProgram program) {
    return Row(id, O::Apply, S::StartProgram, kNoPlace, nullptr, static_cast<std::uint32_t>(program));
}
constexpr Step Check(TweakId id, O op, Condition condition) {
    return Row(id, op, S::Check, kNoPlace, nullptr, static_cast<std::uint32_t>(condition));
}

// A registry-value tweak: the value written, compared, and written back.
#define QL_VALUE_TWEAK(id, place, name, type, data, size, number, text, restoreData, restoreSize) \
    Set(id, O::Apply, place, name, type, data, size), Compare(id, place, name, type, number, text), \
        Set(id, O::Restore, place, name, type, restoreData, restoreSize)
// A registry-value tweak whose value restore deletes.
#define QL_ADDED_VALUE_TWEAK(id, place, name, type, data, size, number, text) \
    Set(id, O::Apply, place, name, type, data, size), Compare(id, place, name, type, number, text), \
        Delete(id, O::Restore, place, name)
// A service tweak: disabled and stopped; set to start automatically and started.
#define QL_SERVICE_TWEAK(id)                                                                   \
    Service(id, O::Apply, S::SetStartType, StartType::Disabled), Service(id, O::Apply, S::StopService), \
        Service(id, O::Query, S::ServiceDisabled), Service(id, O::Restore, S::SetStartType, StartType::Auto), \
        Service(id, O::Restore, S::StartService)
// A policy of Windows 10 and 11: its key made from base down, the DWORD set;
// compared; and deleted on restore.
#define QL_POLICY_TWEAK(id, base, place, name, data, number)                                             \
    Chain(id, O::Apply, base, (place).key), Set(id, O::Apply, place, name, kRegDword, data, 4),         \
        Compare(id, place, name, kRegDword, number, nullptr), Delete(id, O::Restore, place, name)
#define QL_OFFICE_VALUES(step, ...) \
    step(__VA_ARGS__, kNeverUpload), step(__VA_ARGS__, kNoExternalUrl), step(__VA_ARGS__, kNoFileCollection), \
        step(__VA_ARGS__, kNoSecondLevel)
#define QL_OFFICE_SET(id, place, name) Set(id, O::Apply, place, name, kRegDword, kDword1, 4)
#define QL_OFFICE_COMPARE(id, place, name) Compare(id, place, name, kRegDword, 1, nullptr)

// Every step of every tweak, by tweak and operation in the order they run.
constexpr Step kSteps[] = {
    DeleteKey(0, O::Apply, kExtensionsPlace, QL_ALEXA),
    Absent(0, kAlexaPlace, "Script"),

    QL_ADDED_VALUE_TWEAK(1, kPrefsPlace, "SilentAcquisition", kRegBinary, kByteZero, 1, 0, ""),
    QL_ADDED_VALUE_TWEAK(2, kPrefsPlace, "SendUserGUID", kRegBinary, kByteZero, 1, 0, ""),
    QL_ADDED_VALUE_TWEAK(3, kPrefsPlace, "UpgradeCodecPrompt", kRegBinary, kByteZero, 1, 0, ""),
    QL_VALUE_TWEAK(4, kErrorReportingPlace, "DoReport", kRegDword, kDword0, 4, 0, nullptr, kDword1, 4),
    QL_VALUE_TWEAK(5, kErrorReportingPlace, "ShowUI", kRegDword, kDword0, 4, 0, nullptr, kDword1, 4),
    QL_VALUE_TWEAK(6, kWebcheckPlace, "NoScheduledUpdates", kRegDword, kDword1, 4, 1, nullptr, kDword0, 4),
    QL_VALUE_TWEAK(7, kIeMainPlace, "NoUpdateCheck", kRegDword, kDword1, 4, 1, nullptr, kDword0, 4),
    QL_VALUE_TWEAK(8, kInetSettingsPlace, "EnableNegotiate", kRegDword, kDword0, 4, 0, nullptr, kDword1, 4),

    QL_SERVICE_TWEAK(9),
    QL_SERVICE_TWEAK(10),
    QL_SERVICE_TWEAK(11),
    QL_SERVICE_TWEAK(12),

    Delete(14, O::Apply, kRunPlace, kRunValueName),
    Absent(14, kRunPlace, kRunValueName),
    Read(14, O::Restore, kMessengerServerPlace, "", kMessengerPathSize, kMessengerMissing),
    Set(14, O::Restore, kRunPlace, kRunValueName, kRegSz, nullptr, kMessengerPathSize),

    Program(15, SystemProgram::MessengerRemoval),
    Absent(15, kMessengerServerPlace, ""),

    Check(16, O::Apply, Condition::SupportAccountExists),
    Check(16, O::Apply, Condition::Professional),
    Program(16, SystemProgram::AccountDeletion),
    Check(16, O::Query, Condition::SupportAccountExists),
    Check(16, O::Query, Condition::Professional),

    QL_VALUE_TWEAK(19, kTerminalServerPlace, "fAllowToGetHelp", kRegDword, kDword0, 4, 0, nullptr, kDword1, 4),
    QL_VALUE_TWEAK(21, kW32TimePlace, "Type", kRegSz, kNoSync, 7, 0, "NoSync", kNtp, 4),
    QL_ADDED_VALUE_TWEAK(22, kExplorerAdvancedPlace, "EnableBalloonTips", kRegDword, kDword0, 4, 0, nullptr),
    QL_VALUE_TWEAK(23, kMemoryManagementPlace, "ClearPageFileAtShutdown", kRegDword, kDword1, 4, 1, nullptr,
                   kDword0, 4),
    QL_ADDED_VALUE_TWEAK(24, kOutlookExpressPlace, "Hide Messenger", kRegDword, kDword2, 4, 2, nullptr),

    QL_SERVICE_TWEAK(25),

    // The query also accepts the value under "LokalMachine", which nothing
    // writes; restore removes both.
    Chain(26, O::Apply, kCurrentVersionPlace, kPschedLocal),
    Set(26, O::Apply, kPschedLocalPlace, kPschedValueName, kRegDword, kDword0, 4),
    Compare(26, kPschedLokalPlace, kPschedValueName, kRegDword, 0, nullptr),
    Compare(26, kPschedLocalPlace, kPschedValueName, kRegDword, 0, nullptr),
    DeleteKey(26, O::Restore, kPschedParentLocalPlace, QL_PSCHED),
    DeleteKey(26, O::Restore, kPschedParentLokalPlace, QL_PSCHED),

    // Apply does not ask for Office XP; the query does, first.
    Chain(27, O::Apply, kPoliciesUserPlace, kOfficeUser),
    Chain(27, O::Apply, kPoliciesDefaultPlace, kOfficeDefault),
    QL_OFFICE_VALUES(QL_OFFICE_SET, 27, kOfficeUserPlace),
    QL_OFFICE_VALUES(QL_OFFICE_SET, 27, kOfficeDefaultPlace),
    Check(27, O::Query, Condition::OfficeXpInstalled),
    QL_OFFICE_VALUES(QL_OFFICE_COMPARE, 27, kOfficeUserPlace),
    QL_OFFICE_VALUES(QL_OFFICE_COMPARE, 27, kOfficeDefaultPlace),
    QL_OFFICE_VALUES(Delete, 27, O::Restore, kOfficeUserPlace),
    QL_OFFICE_VALUES(Delete, 27, O::Restore, kOfficeDefaultPlace),

    // The policies of Windows 10 and 11. Beside each: its Group Policy
    // setting, the ADMX file that defines it, and the Microsoft page its key,
    // value, type and data are taken from. "Manage connections" is "Manage
    // connections from Windows operating system components to Microsoft
    // services" (learn.microsoft.com/windows/privacy/manage-connections-from-
    // windows-operating-system-components-to-microsoft-services); a "Policy
    // CSP" page is learn.microsoft.com/windows/client-management/mdm/policy-csp-<area>.
    //
    // "Allow Diagnostic Data" (formerly "Allow Telemetry"), DataCollection.admx;
    // Policy CSP - System (AllowTelemetry), Manage connections 18.16. 0
    // (Security) is honoured by Enterprise, Education and Server only, and
    // other editions take it as 1; 1 (Required, formerly Basic) is the lowest
    // level every edition honours, so that is what is set everywhere.
    QL_POLICY_TWEAK(28, kPoliciesMachinePlace, kDataCollectionPlace, "AllowTelemetry", kDword1, 1),
    // "Do not show feedback notifications", FeedbackNotifications.admx;
    // Policy CSP - Experience (DoNotShowFeedbackNotifications), Manage connections 18.16.
    QL_POLICY_TWEAK(29, kPoliciesMachinePlace, kDataCollectionPlace, "DoNotShowFeedbackNotifications", kDword1, 1),
    // "Turn off the advertising ID", UserProfiles.admx; Policy CSP - Privacy
    // (DisableAdvertisingId), Manage connections 18.1.
    QL_POLICY_TWEAK(30, kPoliciesMachinePlace, kAdvertisingInfoPlace, "DisabledByGroupPolicy", kDword1, 1),
    // "Do not use diagnostic data for tailored experiences" (user),
    // CloudContent.admx; Policy CSP - Experience
    // (AllowTailoredExperiencesWithDiagnosticData), Manage connections 18.16.
    QL_POLICY_TWEAK(31, kPoliciesUserPlace, kCloudContentPlace, "DisableTailoredExperiencesWithDiagnosticData",
                    kDword1, 1),
    // "Turn off location", Sensors.admx; Policy CSP - System (AllowLocation),
    // Manage connections 18.2.
    QL_POLICY_TWEAK(32, kPoliciesMachinePlace, kLocationPlace, "DisableLocation", kDword1, 1),
    // "Allow Cortana", Search.admx; Policy CSP - Experience (AllowCortana),
    // Manage connections 2.1.
    QL_POLICY_TWEAK(33, kPoliciesMachinePlace, kWindowsSearchPlace, "AllowCortana", kDword0, 0),
    // "Allow search and Cortana to use location", Search.admx; Policy CSP -
    // Search (AllowSearchToUseLocation), Manage connections 2.1.
    QL_POLICY_TWEAK(34, kPoliciesMachinePlace, kWindowsSearchPlace, "AllowSearchToUseLocation", kDword0, 0),
    // "Do not allow web search", Search.admx; Manage connections 2.1.
    QL_POLICY_TWEAK(35, kPoliciesMachinePlace, kWindowsSearchPlace, "DisableWebSearch", kDword1, 1),
    // "Don't search the web or display web results in Search", Search.admx;
    // Policy CSP - Search (DoNotUseWebResults), Manage connections 2.1.
    QL_POLICY_TWEAK(36, kPoliciesMachinePlace, kWindowsSearchPlace, "ConnectedSearchUseWeb", kDword0, 0),
    // "Continue experiences on this device", GroupPolicy.admx; Policy CSP -
    // ADMX_GroupPolicy (EnableCDP), Manage connections 18.1.
    QL_POLICY_TWEAK(37, kPoliciesMachinePlace, kSystemPoliciesPlace, "EnableCdp", kDword0, 0),
    // "Allow Clipboard History", OSPolicy.admx; Policy CSP - Experience
    // (AllowClipboardHistory).
    QL_POLICY_TWEAK(38, kPoliciesMachinePlace, kSystemPoliciesPlace, "AllowClipboardHistory", kDword0, 0),
    // "Allow Clipboard synchronization across devices", OSPolicy.admx; Policy
    // CSP - Privacy (AllowCrossDeviceClipboard).
    QL_POLICY_TWEAK(39, kPoliciesMachinePlace, kSystemPoliciesPlace, "AllowCrossDeviceClipboard", kDword0, 0),
    // "Turn off Windows Copilot" (user), WindowsCopilot.admx; Policy CSP -
    // WindowsAI (TurnOffWindowsCopilot).
    QL_POLICY_TWEAK(40, kPoliciesUserPlace, kWindowsCopilotPlace, "TurnOffWindowsCopilot", kDword1, 1),
    // "Turn off Saving Snapshots for Windows" (user, Recall),
    // WindowsCopilot.admx; Policy CSP - WindowsAI (DisableAIDataAnalysis).
    QL_POLICY_TWEAK(41, kPoliciesUserPlace, kWindowsAiPlace, "DisableAIDataAnalysis", kDword1, 1),
    // "Turn off Automatic Download and Update of Map Data", WinMaps.admx;
    // Policy CSP - Maps (EnableOfflineMapsAutoUpdate), Manage connections 15.
    QL_POLICY_TWEAK(42, kPoliciesMachinePlace, kMapsPlace, "AutoDownloadAndUpdateMapData", kDword0, 0),
};

const ServiceTweak kServiceTweaks[] = {
    {9, "ERSvc"}, {10, "wuauserv"}, {11, "W32Time"}, {12, "Schedule"}, {25, "upnphost"},
};

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], TweakId id) {
    for (const Row& r : rows) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

// The step of an operation that has exactly one, when it is of that kind.
const Step* SoleStep(TweakId id, Operation op, StepKind kind) {
    const Step* found = nullptr;
    for (const Step& s : kSteps) {
        if (s.id != id || s.op != op) continue;
        if (found) return nullptr;
        found = &s;
    }
    return found && found->kind == kind ? found : nullptr;
}

const Step* FirstStep(TweakId id, Operation op, StepKind kind) {
    for (const Step& s : kSteps) {
        if (s.id == id && s.op == op && s.kind == kind) return &s;
    }
    return nullptr;
}

ChainList ListOf(const Step* chain) {
    if (chain) return ChainListOf(*chain);
    ChainList l;
    l.list.push_back(nullptr);
    return l;
}
const ChainList kPschedNames = ListOf(FirstStep(26, Operation::Apply, StepKind::KeyChain));
const ChainList kOfficeNames = ListOf(FirstStep(27, Operation::Apply, StepKind::KeyChain));

}  // namespace

const TweakId kLastTweak = kCatalogsLast;

const CatalogEntry* FindCatalogEntry(TweakId id) { return FindRow(kCatalog, id); }
bool IsRestorable(const CatalogEntry& e) {
    for (const Step& s : kSteps) {
        if (s.id == e.id && s.op == Operation::Restore) return true;
    }
    return false;
}
const CatalogEntry* CatalogBegin() { return kCatalog; }
const CatalogEntry* CatalogEnd() { return kCatalog + sizeof kCatalog / sizeof kCatalog[0]; }
const Step* StepsBegin() { return kSteps; }
const Step* StepsEnd() { return kSteps + sizeof kSteps / sizeof kSteps[0]; }
const ValueWrite* FindApplyWrite(TweakId id) { return SoleStep(id, Operation::Apply, StepKind::SetValue); }
const ValueCompare* FindQueryCompare(TweakId id) { return SoleStep(id, Operation::Query, StepKind::CompareValue); }
const ValueRef* FindQueryAbsence(TweakId id) { return SoleStep(id, Operation::Query, StepKind::ValueAbsent); }
const ValueWrite* FindRestoreWrite(TweakId id) { return SoleStep(id, Operation::Restore, StepKind::SetValue); }
const ValueRef* FindRestoreDeletion(TweakId id) { return SoleStep(id, Operation::Restore, StepKind::DeleteValue); }
const ServiceTweak* FindServiceTweak(TweakId id) { return FindRow(kServiceTweaks, id); }

TweakId TweakStarting(SystemProgram program) {
    for (const Step& s : kSteps) {
        if (s.op == Operation::Apply && s.kind == StepKind::StartProgram &&
            s.type == static_cast<std::uint32_t>(program)) {
            return s.id;
        }
    }
    return -1;
}

std::vector<std::string> ChainNames(const Step& chain) {
    std::vector<std::string> names;
    const std::size_t base = std::strlen(chain.key);
    if (std::strlen(chain.value) <= base) return names;
    std::string name;
    for (const char* c = chain.value + base; *c; ++c) {
        if (*c != '\\') {
            name += *c;
        } else if (!name.empty()) {
            names.push_back(name);
            name.clear();
        }
    }
    if (!name.empty()) names.push_back(name);
    return names;
}

ChainList ChainListOf(const Step& chain) {
    ChainList l;
    l.names = ChainNames(chain);
    for (const std::string& n : l.names) l.list.push_back(n.c_str());
    l.list.push_back(nullptr);
    return l;
}

int WindowsReleaseNeeded(Needs needs) {
    switch (needs) {
        case Needs::Windows10: return 10;
        case Needs::Windows11: return 11;
        default: return 0;
    }
}

PlaceRoots RootsOf(RegKey root, PlaceView view, bool twoViews) {
    PlaceRoots r{{PlainRoot(root), 0}, 1};
    if (!twoViews || view == PlaceView::Shared) return r;
    if (view == PlaceView::Bits32) {
        r.root[0] = InView(root, RegView::Bits32);
        return r;
    }
    r.root[0] = InView(root, RegView::Bits64);
    if (view == PlaceView::Both) {
        r.root[1] = InView(root, RegView::Bits32);
        r.count = 2;
    }
    return r;
}

RegKey RootOf(RegKey root, PlaceView view, bool twoViews) { return RootsOf(root, view, twoViews).root[0]; }

bool IsAcceptedOnCommandLine(std::uint32_t number) {
    if (number > static_cast<std::uint32_t>(kLastTweak)) return false;
    // "Keine Aktion" is a choice in the tree, not a tweak, and a tweak the
    // tree does not show is not offered here either. Free numbers in between
    // are taken and do nothing. The policies of Windows 10 and 11 keep to the
    // companion: the command line's numbers stay those of Windows XP.
    const CatalogEntry* e = FindCatalogEntry(static_cast<TweakId>(number));
    return !e || (e->kind != TweakKind::NoAction && e->labelString != 0 && WindowsReleaseNeeded(e->needs) == 0);
}

namespace catalog {

const char* const kAlexaParent = kExtensions;
const char* const kAlexaKey = kAlexaKeyText;
const char* const kRunKey = kRunKeyText;
const char* const kRunValue = kRunValueName;
const char* const kMessengerServerKey = kMessengerServer;
const TweakId kBandwidthTweak = 26;
const char* const kPschedBase = kCurrentVersion;
const char* const* kPschedChain = kPschedNames.list.data();
const char* const kPschedKeyLocal = kPschedLocal;
const char* const kPschedKeyLokal = kPschedLokal;
const char* const kPschedValue = kPschedValueName;
const char* const kOfficePolicyBaseUser = kPoliciesUser;
const char* const kOfficePolicyBaseDefault = kPoliciesDefault;
const char* const* kOfficeChain = kOfficeNames.list.data();
const char* const kOfficeKeyUser = kOfficeUser;
const char* const kOfficeKeyDefault = kOfficeDefault;
const char* const kOfficeValues[4] = {kNeverUpload, kNoExternalUrl, kNoFileCollection, kNoSecondLevel};
const char* const kWindowsNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kSystemRootValue = "SystemRoot";
const PlaceView kWindowsNtView = kWindowsNtViewOf;
const char* const kSupportAccount = "SUPPORT_388945a0";
const char* const kOfficeInstallKey = "Software\\Microsoft\\" QL_OFFICE_COMMON "\\InstallRoot";
const char* const kOfficeInstallValue = "InstallCount";
const PlaceView kOfficeInstallView = kOfficeInstallViewOf;

}  // namespace catalog
}  // namespace ql
