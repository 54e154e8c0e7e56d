#include "tests/engine/fresh_xp.h"

#include <cstring>

using namespace ql;

namespace qltest {


const char* const kOfficeValues[4] = {"DWNeverUpload", "DWNoExternalURL", "DWNoFileCollection",
                                      "DWNoSecondLevelCollection"};
const char kMessengerPath[] = "C:\\Programme\\Messenger\\msmsgs.exe";
const char kSupportAccount[] = "SUPPORT_388945a0";
const char* const kServiceNames[5] = {"ERSvc", "wuauserv", "W32Time", "Schedule", "upnphost"};

std::vector<std::uint8_t> DwordBytes(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> TextBytes(const std::string& text) {
    std::vector<std::uint8_t> b(text.begin(), text.end());
    b.push_back(0);
    return b;
}

Fact KeyFact(RegKey root, const std::string& key) { return Fact{Fact::Key, root, key, "", 0, {}}; }
Fact NoKeyFact(RegKey root, const std::string& key) {
    return Fact{Fact::NoKey, root, key, "", 0, {}};
}
Fact ValueFact(RegKey root, const std::string& key, const std::string& name, std::uint32_t type,
               std::vector<std::uint8_t> bytes) {
    return Fact{Fact::Value, root, key, name, type, std::move(bytes)};
}
Fact DwordFact(RegKey root, const std::string& key, const std::string& name, std::uint32_t v) {
    return ValueFact(root, key, name, kRegDword, DwordBytes(v));
}
Fact TextFact(RegKey root, const std::string& key, const std::string& name,
              const std::string& text) {
    return ValueFact(root, key, name, kRegSz, TextBytes(text));
}
Fact NoValueFact(RegKey root, const std::string& key, const std::string& name) {
    return Fact{Fact::NoValue, root, key, name, 0, {}};
}

namespace {

const char* RootText(RegKey root) {
    switch (root) {
        case kClassesRoot: return "HKCR";
        case kCurrentUser: return "HKCU";
        case kLocalMachine: return "HKLM";
        case kUsers: return "HKU";
        default: return "?";
    }
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

std::string Describe(const Fact& f) {
    const std::string where = std::string(RootText(f.root)) + "\\" + f.key;
    switch (f.kind) {
        case Fact::Key: return "key " + where;
        case Fact::NoKey: return "no key " + where;
        case Fact::NoValue: return "no value " + where + " [" + f.name + "]";
        case Fact::Value:
            return "value " + where + " [" + f.name + "] " + std::to_string(f.type) + ":" +
                   Hex(f.bytes);
    }
    return "?";
}

void ApplyFacts(IRegistry& reg, const std::vector<Fact>& facts) {
    for (const Fact& f : facts) {
        RegKey h = 0;
        switch (f.kind) {
            case Fact::Key:
            case Fact::Value:
                if (reg.CreateKey(f.root, f.key.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                if (f.kind == Fact::Value) {
                    reg.SetValue(h, f.name.c_str(), f.type, f.bytes.data(),
                                 static_cast<std::uint32_t>(f.bytes.size()));
                }
                reg.CloseKey(h);
                break;
            case Fact::NoValue:
                if (reg.OpenKey(f.root, f.key.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                reg.DeleteValue(h, f.name.c_str());
                reg.CloseKey(h);
                break;
            case Fact::NoKey: {
                const auto cut = f.key.rfind('\\');
                const std::string parent = cut == std::string::npos ? "" : f.key.substr(0, cut);
                const std::string leaf = cut == std::string::npos ? f.key : f.key.substr(cut + 1);
                if (reg.OpenKey(f.root, parent.c_str(), kKeyAllAccess, &h) != kErrorSuccess) break;
                reg.DeleteKey(h, leaf.c_str());
                reg.CloseKey(h);
                break;
            }
        }
    }
}

std::string CheckFact(IRegistry& reg, const Fact& f) {
    RegKey h = 0;
    const bool open = reg.OpenKey(f.root, f.key.c_str(), kKeyRead, &h) == kErrorSuccess;
    std::string found;
    switch (f.kind) {
        case Fact::Key:
            if (!open) found = "key missing";
            break;
        case Fact::NoKey:
            if (open) found = "key present";
            break;
        case Fact::Value:
        case Fact::NoValue: {
            if (!open) {
                if (f.kind == Fact::Value) found = "key missing";
                break;
            }
            std::vector<std::uint8_t> buf(4096);
            std::uint32_t size = static_cast<std::uint32_t>(buf.size());
            std::uint32_t type = 0;
            const long r = reg.QueryValue(h, f.name.c_str(), &type, buf.data(), &size);
            if (r != kErrorSuccess) {
                if (f.kind == Fact::Value) found = "value missing (" + std::to_string(r) + ")";
                break;
            }
            buf.resize(size);
            if (f.kind == Fact::NoValue) {
                found = "value present " + std::to_string(type) + ":" + Hex(buf);
            } else if (type != f.type || buf != f.bytes) {
                found = "value " + std::to_string(type) + ":" + Hex(buf);
            }
            break;
        }
    }
    if (open) reg.CloseKey(h);
    return found.empty() ? found : Describe(f) + ": " + found;
}

const std::vector<Fact>& FreshXpRegistry() {
    using namespace path;
    static const std::vector<Fact> facts = [] {
        std::vector<Fact> v = {
            KeyFact(kCurrentUser, kPrefs),
            NoValueFact(kCurrentUser, kPrefs, "SilentAcquisition"),
            NoValueFact(kCurrentUser, kPrefs, "SendUserGUID"),
            NoValueFact(kCurrentUser, kPrefs, "UpgradeCodecPrompt"),
            DwordFact(kLocalMachine, kErrorReporting, "DoReport", 1),
            DwordFact(kLocalMachine, kErrorReporting, "ShowUI", 1),
            KeyFact(kCurrentUser, kWebcheck),
            NoValueFact(kCurrentUser, kWebcheck, "NoScheduledUpdates"),
            KeyFact(kCurrentUser, kIeMain),
            NoValueFact(kCurrentUser, kIeMain, "NoUpdateCheck"),
            DwordFact(kCurrentUser, kInetSettings, "EnableNegotiate", 1),
            DwordFact(kLocalMachine, kTerminalServer, "fAllowToGetHelp", 1),
            TextFact(kLocalMachine, kW32TimeParams, "Type", "NTP"),
            KeyFact(kLocalMachine, kExplorerAdvanced),
            NoValueFact(kLocalMachine, kExplorerAdvanced, "EnableBalloonTips"),
            DwordFact(kLocalMachine, kMemoryManagement, "ClearPageFileAtShutdown", 0),
            KeyFact(kLocalMachine, kOutlookExpress),
            NoValueFact(kLocalMachine, kOutlookExpress, "Hide Messenger"),
            TextFact(kCurrentUser, kRun, "MSMSGS",
                     std::string("\"") + kMessengerPath + "\" /background"),
            TextFact(kClassesRoot, kMessengerServer, "", kMessengerPath),
            TextFact(kLocalMachine, kAlexa, "Script", "C:\\WINDOWS\\web\\related.htm"),
            KeyFact(kCurrentUser, kCurrentVersion),
            NoKeyFact(kCurrentUser, kGroupPolicyObjects),
            KeyFact(kCurrentUser, kUserPolicies),
            NoKeyFact(kCurrentUser, std::string(kUserPolicies) + "\\Office"),
            KeyFact(kUsers, kDefaultPolicies),
            NoKeyFact(kUsers, std::string(kDefaultPolicies) + "\\Office"),
            DwordFact(kLocalMachine, kOfficeInstall, "InstallCount", 1),
            TextFact(kLocalMachine, kWindowsNt, "SystemRoot", "C:\\WINDOWS"),
        };
        return v;
    }();
    return facts;
}

void InstallFreshXp(MemoryPlatform& p) {
    ApplyFacts(p.registry, FreshXpRegistry());
    for (const char* name : kServiceNames) p.services.Install(name, kServiceAutoStart, true);
    p.system.suiteMask = 0x0100;
    p.system.accounts = {kSupportAccount};
    p.registry.ClearLog();
    p.services.ClearLog();
}

void PlayPrograms(MemoryPlatform& p) {
    p.system.onStart = [&p](const MemorySystem::Start& s) {
        if (s.file == "C:\\WINDOWS\\system32\\RunDll32.exe" &&
            s.parameters.find("msmsgs.inf,BLC.Remove") != std::string::npos) {
            ApplyFacts(p.registry, {NoKeyFact(kClassesRoot, path::kMessengerServer)});
        } else if (s.file == "C:\\WINDOWS\\system32\\net.exe" && s.parameters == " user SUPPORT_388945a0 /delete") {
            p.system.accounts.erase(kSupportAccount);
        }
    };
}

}  // namespace qltest
