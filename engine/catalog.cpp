#include "engine/catalog.h"

namespace ql {

namespace {

const unsigned char kByteZero[1] = {0x00};
const unsigned char kDword0[4] = {0, 0, 0, 0};
const unsigned char kDword1[4] = {1, 0, 0, 0};
const unsigned char kDword2[4] = {2, 0, 0, 0};
const unsigned char kNoSync[7] = {'N', 'o', 'S', 'y', 'n', 'c', 0};
const unsigned char kNtp[4] = {'N', 't', 'p', 0};

const char kPrefs[] = "Software\\Microsoft\\MediaPlayer\\Preferences";
const char kErrorReporting[] = "SOFTWARE\\Microsoft\\PCHealth\\ErrorReporting";
const char kWebcheck[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Webcheck";
const char kIeMain[] = "Software\\Microsoft\\Internet Explorer\\Main";
const char kInetSettings[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char kTerminalServer[] = "SYSTEM\\CurrentControlSet\\Control\\Terminal Server";
const char kW32TimeParams[] = "SYSTEM\\CurrentControlSet\\Services\\W32Time\\Parameters";
const char kExplorerAdvanced[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";
const char kMemoryManagement[] =
    "System\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
const char kOutlookExpress[] = "Software\\Microsoft\\Outlook Express";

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

// The last column is the tree category (kCategoryStrings), 0 for none.
const CatalogEntry kCatalog[] = {
    {0, 27, TweakKind::KeyDeletion, 34},    {1, 2, TweakKind::RegistryValue, 1},
    {2, 3, TweakKind::RegistryValue, 1},   {3, 4, TweakKind::RegistryValue, 1},
    {4, 6, TweakKind::RegistryValue, 5},   {5, 7, TweakKind::RegistryValue, 5},
    {6, 10, TweakKind::RegistryValue, 9},  {7, 11, TweakKind::RegistryValue, 9},
    {8, 13, TweakKind::RegistryValue, 9},  {9, 16, TweakKind::Service, 15},
    {10, 17, TweakKind::Service, 15},       {11, 18, TweakKind::Service, 15},
    {12, 26, TweakKind::Service, 15},       {13, 35, TweakKind::NoAction, 19},
    {14, 20, TweakKind::ValueDeletion, 19}, {15, 21, TweakKind::Program, 19},
    {16, 22, TweakKind::Program, 34},       {19, 8, TweakKind::RegistryValue, 34},
    {21, 12, TweakKind::RegistryValue, 34}, {22, 28, TweakKind::RegistryValue, 34},
    {23, 29, TweakKind::RegistryValue, 34}, {24, 30, TweakKind::RegistryValue, 34},
    {25, 0, TweakKind::Service, 0},        {26, 36, TweakKind::Policy, 34},
    {27, 37, TweakKind::Policy, 34},
};

const ValueWrite kApplyWrites[] = {
    {1, kCurrentUser, kPrefsView, kPrefs, "SilentAcquisition", kRegBinary, kByteZero, 1},
    {2, kCurrentUser, kPrefsView, kPrefs, "SendUserGUID", kRegBinary, kByteZero, 1},
    {3, kCurrentUser, kPrefsView, kPrefs, "UpgradeCodecPrompt", kRegBinary, kByteZero, 1},
    {4, kLocalMachine, kErrorReportingView, kErrorReporting, "DoReport", kRegDword, kDword0, 4},
    {5, kLocalMachine, kErrorReportingView, kErrorReporting, "ShowUI", kRegDword, kDword0, 4},
    {6, kCurrentUser, kWebcheckView, kWebcheck, "NoScheduledUpdates", kRegDword, kDword1, 4},
    {7, kCurrentUser, kIeMainView, kIeMain, "NoUpdateCheck", kRegDword, kDword1, 4},
    {8, kCurrentUser, kInetSettingsView, kInetSettings, "EnableNegotiate", kRegDword, kDword0, 4},
    {19, kLocalMachine, kTerminalServerView, kTerminalServer, "fAllowToGetHelp", kRegDword, kDword0, 4},
    {21, kLocalMachine, kW32TimeParamsView, kW32TimeParams, "Type", kRegSz, kNoSync, 7},
    {22, kLocalMachine, kExplorerAdvancedView, kExplorerAdvanced, "EnableBalloonTips", kRegDword, kDword0, 4},
    {23, kLocalMachine, kMemoryManagementView, kMemoryManagement, "ClearPageFileAtShutdown", kRegDword, kDword1, 4},
    {24, kLocalMachine, kOutlookExpressView, kOutlookExpress, "Hide Messenger", kRegDword, kDword2, 4},
};

const ValueCompare kQueryCompares[] = {
    {1, kCurrentUser, kPrefsView, kPrefs, "SilentAcquisition", kRegBinary, 0, ""},
    {2, kCurrentUser, kPrefsView, kPrefs, "SendUserGUID", kRegBinary, 0, ""},
    {3, kCurrentUser, kPrefsView, kPrefs, "UpgradeCodecPrompt", kRegBinary, 0, ""},
    {4, kLocalMachine, kErrorReportingView, kErrorReporting, "DoReport", kRegDword, 0, nullptr},
    {5, kLocalMachine, kErrorReportingView, kErrorReporting, "ShowUI", kRegDword, 0, nullptr},
    {6, kCurrentUser, kWebcheckView, kWebcheck, "NoScheduledUpdates", kRegDword, 1, nullptr},
    {7, kCurrentUser, kIeMainView, kIeMain, "NoUpdateCheck", kRegDword, 1, nullptr},
    {8, kCurrentUser, kInetSettingsView, kInetSettings, "EnableNegotiate", kRegDword, 0, nullptr},
    {19, kLocalMachine, kTerminalServerView, kTerminalServer, "fAllowToGetHelp", kRegDword, 0, nullptr},
    {21, kLocalMachine, kW32TimeParamsView, kW32TimeParams, "Type", kRegSz, 0, "NoSync"},
    {22, kLocalMachine, kExplorerAdvancedView, kExplorerAdvanced, "EnableBalloonTips", kRegDword, 0, nullptr},
    {23, kLocalMachine, kMemoryManagementView, kMemoryManagement, "ClearPageFileAtShutdown", kRegDword, 1, nullptr},
    {24, kLocalMachine, kOutlookExpressView, kOutlookExpress, "Hide Messenger", kRegDword, 2, nullptr},
};

const char kAlexaKeyFull[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
const char kRunKeyText[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kMessengerServer[] = "CLSID\\{B69003B3-C55E-4b48-836C-BC5946FC3B28}\\LocalServer32";

const ValueRef kQueryAbsences[] = {
    {0, kLocalMachine, kAlexaViewOf, kAlexaKeyFull, "Script"},
    {14, kCurrentUser, kRunViewOf, kRunKeyText, "MSMSGS"},
    {15, kClassesRoot, kMessengerServerViewOf, kMessengerServer, ""},
};

const ValueWrite kRestoreWrites[] = {
    {4, kLocalMachine, kErrorReportingView, kErrorReporting, "DoReport", kRegDword, kDword1, 4},
    {5, kLocalMachine, kErrorReportingView, kErrorReporting, "ShowUI", kRegDword, kDword1, 4},
    {6, kCurrentUser, kWebcheckView, kWebcheck, "NoScheduledUpdates", kRegDword, kDword0, 4},
    {7, kCurrentUser, kIeMainView, kIeMain, "NoUpdateCheck", kRegDword, kDword0, 4},
    {8, kCurrentUser, kInetSettingsView, kInetSettings, "EnableNegotiate", kRegDword, kDword1, 4},
    {19, kLocalMachine, kTerminalServerView, kTerminalServer, "fAllowToGetHelp", kRegDword, kDword1, 4},
    {21, kLocalMachine, kW32TimeParamsView, kW32TimeParams, "Type", kRegSz, kNtp, 4},
    {23, kLocalMachine, kMemoryManagementView, kMemoryManagement, "ClearPageFileAtShutdown", kRegDword, kDword0, 4},
};

const ValueRef kRestoreDeletions[] = {
    {1, kCurrentUser, kPrefsView, kPrefs, "SilentAcquisition"},
    {2, kCurrentUser, kPrefsView, kPrefs, "SendUserGUID"},
    {3, kCurrentUser, kPrefsView, kPrefs, "UpgradeCodecPrompt"},
    {22, kLocalMachine, kExplorerAdvancedView, kExplorerAdvanced, "EnableBalloonTips"},
    {24, kLocalMachine, kOutlookExpressView, kOutlookExpress, "Hide Messenger"},
};

const ServiceTweak kServiceTweaks[] = {
    {9, "ERSvc"}, {10, "wuauserv"}, {11, "W32Time"}, {12, "Schedule"}, {25, "upnphost"},
};

const char* const kPschedChainNames[] = {"Group Policy Objects", "LocalMachine", "Software",
                                         "Policies",             "Microsoft",    "Windows",
                                         "Psched",               nullptr};
const char* const kOfficeChainNames[] = {"Office", "10.0", "Common", nullptr};

template <typename Row, std::size_t N>
const Row* FindRow(const Row (&rows)[N], TweakId id) {
    for (const Row& r : rows) {
        if (r.id == id) return &r;
    }
    return nullptr;
}

}  // namespace

const CatalogEntry* FindCatalogEntry(TweakId id) { return FindRow(kCatalog, id); }
bool IsRestorable(const CatalogEntry& e) {
    return e.kind != TweakKind::None && e.kind != TweakKind::KeyDeletion && e.kind != TweakKind::NoAction &&
           e.kind != TweakKind::Program;
}
const CatalogEntry* CatalogBegin() { return kCatalog; }
const CatalogEntry* CatalogEnd() { return kCatalog + sizeof kCatalog / sizeof kCatalog[0]; }
const ValueWrite* FindApplyWrite(TweakId id) { return FindRow(kApplyWrites, id); }
const ValueCompare* FindQueryCompare(TweakId id) { return FindRow(kQueryCompares, id); }
const ValueRef* FindQueryAbsence(TweakId id) { return FindRow(kQueryAbsences, id); }
const ValueWrite* FindRestoreWrite(TweakId id) { return FindRow(kRestoreWrites, id); }
const ValueRef* FindRestoreDeletion(TweakId id) { return FindRow(kRestoreDeletions, id); }
const ServiceTweak* FindServiceTweak(TweakId id) { return FindRow(kServiceTweaks, id); }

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
    // are taken and do nothing.
    const CatalogEntry* e = FindCatalogEntry(static_cast<TweakId>(number));
    return !e || (e->kind != TweakKind::NoAction && e->labelString != 0);
}

namespace catalog {

const char* const kAlexaParent = "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions";
const char* const kAlexaSubkey = "{c95fe080-8f5d-11d2-a20b-00aa003c157a}";
const char* const kAlexaKey = kAlexaKeyFull;
const PlaceView kAlexaView = kAlexaViewOf;
const char* const kRunKey = kRunKeyText;
const char* const kRunValue = "MSMSGS";
const PlaceView kRunView = kRunViewOf;
const char* const kMessengerServerKey = kMessengerServer;
const PlaceView kMessengerServerView = kMessengerServerViewOf;
const char* const kPschedBase = "Software\\Microsoft\\Windows\\CurrentVersion";
const char* const* kPschedChain = kPschedChainNames;
const char* const kPschedKeyLocal =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy "
    "Objects\\LocalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched";
const char* const kPschedKeyLokal =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy "
    "Objects\\LokalMachine\\Software\\Policies\\Microsoft\\Windows\\Psched";
const char* const kPschedParentLocal =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy "
    "Objects\\LocalMachine\\Software\\Policies\\Microsoft\\Windows";
const char* const kPschedParentLokal =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Group Policy "
    "Objects\\LokalMachine\\Software\\Policies\\Microsoft\\Windows";
const char* const kPschedSubkey = "Psched";
const char* const kPschedValue = "NonBestEffortLimit";
const PlaceView kPschedView = kPolicyView;
const char* const kOfficePolicyBaseUser = "Software\\Policies\\Microsoft";
const char* const kOfficePolicyBaseDefault = ".DEFAULT\\Software\\Policies\\Microsoft";
const char* const* kOfficeChain = kOfficeChainNames;
const char* const kOfficeKeyUser = "Software\\Policies\\Microsoft\\Office\\10.0\\Common";
const char* const kOfficeKeyDefault = ".Default\\Software\\Policies\\Microsoft\\Office\\10.0\\Common";
const char* const kOfficeValues[4] = {"DWNeverUpload", "DWNoExternalURL", "DWNoFileCollection",
                                      "DWNoSecondLevelCollection"};
const PolicyPlace kOfficePlaces[2] = {{kCurrentUser, kPolicyView, kOfficeKeyUser},
                                      {kUsers, kPolicyView, kOfficeKeyDefault}};
const char* const kWindowsNtKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
const char* const kSystemRootValue = "SystemRoot";
const PlaceView kWindowsNtView = kWindowsNtViewOf;
const char* const kSupportAccount = "SUPPORT_388945a0";
const char* const kOfficeInstallKey = "Software\\Microsoft\\Office\\10.0\\Common\\InstallRoot";
const char* const kOfficeInstallValue = "InstallCount";
const PlaceView kOfficeInstallView = kOfficeInstallViewOf;

}  // namespace catalog
}  // namespace ql
