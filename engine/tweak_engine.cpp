// Apply, query and restore for every tweak of the catalog. The keys, values
// and services come from the catalog tables; the special cases stand here in
// the order they must run.
#include "engine/tweak_engine.h"

#include <cstring>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "engine/text_value.h"
#include "platform/platform.h"

using namespace ql;

namespace {

constexpr std::uint32_t kMessengerPathSize = 128;
const unsigned char kDwordOne[4] = {1, 0, 0, 0};
const unsigned char kDwordZero[4] = {0, 0, 0, 0};

const char kMessengerMissing[] =
    "Der MS Messenger ist auf diesem System nicht installiert, somit kann diese Funktion nicht "
    "r\xFC"
    "ckg\xE4"
    "ngig gemacht werden.";

bool InCatalog(TweakId id) { return FindCatalogEntry(id) != nullptr; }

}  // namespace

bool CTweakEngine::ApplyTweak(TweakId id) {
    CServiceManager services;
    if (!InCatalog(id)) return false;

    if (const ValueWrite* w = FindApplyWrite(id)) {
        return SetRegistryValue(w->root, w->key, w->value, w->data, w->type, w->size);
    }
    if (const ServiceTweak* s = FindServiceTweak(id)) {
        services.SetStartType(StartType::Disabled, s->name);
        services.StopNamedService(s->name);
        return true;
    }
    switch (id) {
        case 0:
            return DeleteRegistryKey(kLocalMachine, catalog::kAlexaParent, catalog::kAlexaSubkey);
        case 14:
            return DeleteRegistryValue(kCurrentUser, catalog::kRunKey, catalog::kRunValue);
        case 15:
            UninstallMessenger();
            return true;
        case 16:
            if (SupportAccountExists() && GetWindowsEdition() == 2) DeleteSupportAccount();
            return true;
        case 26:
            SetBandwidthPolicy(false);
            return false;
        case 27: {
            CreateKeyChain(kCurrentUser, catalog::kOfficePolicyBaseUser, catalog::kOfficeChain);
            CreateKeyChain(kUsers, catalog::kOfficePolicyBaseDefault, catalog::kOfficeChain);
            // Each write only after the one before reported success; since
            // SetRegistryValue always does, all eight are made.
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (!SetRegistryValue(place.root, place.key, value, kDwordOne, kRegDword, 4)) {
                        return true;
                    }
                }
            }
            return true;
        }
        default:
            return false;  // 13 "Keine Aktion", and ids without an action
    }
}

bool CTweakEngine::SetBandwidthPolicy(bool remove) {
    if (!remove) {
        CreateKeyChain(kCurrentUser, catalog::kPschedBase, catalog::kPschedChain);
        return SetRegistryValue(kCurrentUser, catalog::kPschedKeyLocal, catalog::kPschedValue,
                                kDwordZero, kRegDword, 4);
    }
    DeleteRegistryKey(kCurrentUser, catalog::kPschedParentLocal, catalog::kPschedSubkey);
    DeleteRegistryKey(kCurrentUser, catalog::kPschedParentLokal, catalog::kPschedSubkey);
    return false;
}

bool CTweakEngine::QueryTweak(TweakId id) {
    CServiceManager services;
    if (!InCatalog(id)) return false;

    if (const ValueCompare* c = FindQueryCompare(id)) {
        return CompareRegistryValue(c->root, c->key, c->value, c->kind, c->number, c->text) ==
               RegStatus::Matches;
    }
    if (const ValueRef* a = FindQueryAbsence(id)) {
        return CompareRegistryValue(a->root, a->key, a->value, kRegSz, 0, nullptr) == RegStatus::Missing;
    }
    if (const ServiceTweak* s = FindServiceTweak(id)) {
        return services.GetStartType(s->name) == StartType::Disabled;
    }
    switch (id) {
        case 16:
            return SupportAccountExists() && GetWindowsEdition() == 2;
        case 26:
            if (CompareRegistryValue(kCurrentUser, catalog::kPschedKeyLokal, catalog::kPschedValue,
                                     kRegDword, 0, nullptr) == RegStatus::Matches) {
                return true;
            }
            return CompareRegistryValue(kCurrentUser, catalog::kPschedKeyLocal,
                                        catalog::kPschedValue, kRegDword, 0, nullptr) == RegStatus::Matches;
        case 27: {
            if (!IsOfficeXpInstalled()) return false;
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (CompareRegistryValue(place.root, place.key, value, kRegDword, 1, nullptr) !=
                        RegStatus::Matches) {
                        return false;
                    }
                }
            }
            return true;
        }
        default:
            return false;  // 13, and ids without a test
    }
}

bool CTweakEngine::RestoreTweak(TweakId id) {
    CServiceManager services;
    if (!InCatalog(id)) return false;

    if (const ValueWrite* w = FindRestoreWrite(id)) {
        return SetRegistryValue(w->root, w->key, w->value, w->data, w->type, w->size);
    }
    if (const ValueRef* d = FindRestoreDeletion(id)) {
        return DeleteRegistryValue(d->root, d->key, d->value);
    }
    if (const ServiceTweak* s = FindServiceTweak(id)) {
        services.SetStartType(StartType::Auto, s->name);
        services.StartNamedService(s->name);
        return true;
    }
    switch (id) {
        case 14: {
            IRegistry& reg = Registry();
            // Zero filler: the whole 128 bytes are written, and nothing but
            // the path and zeros may reach the Run key.
            char path[kMessengerPathSize];
            std::memset(path, 0, sizeof path);
            {
                RegKeyHolder key(reg);
                if (key.Open(kClassesRoot, catalog::kMessengerServerKey, kKeyRead) !=
                    kErrorSuccess) {
                    ShowMessage(kMessengerMissing, kMbOk);
                    return false;
                }
                std::uint32_t size = kMessengerPathSize;
                const long r = reg.QueryValue(key.Get(), "", nullptr, path, &size);
                if (r != kErrorSuccess || !HoldsWholeText(path, size, kMessengerPathSize)) {
                    // Unreadable, too long for the entry or not a terminated
                    // text: write nothing rather than a cut or foreign path.
                    return false;
                }
                // A value may carry bytes behind its text; they stay out of the entry.
                char* end = static_cast<char*>(std::memchr(path, 0, kMessengerPathSize));
                std::memset(end, 0, static_cast<std::size_t>(path + kMessengerPathSize - end));
            }
            return SetRegistryValue(kCurrentUser, catalog::kRunKey, catalog::kRunValue, path,
                                    kRegSz, kMessengerPathSize);
        }
        case 26:
            return SetBandwidthPolicy(true);
        case 27: {
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (!DeleteRegistryValue(place.root, place.key, value)) return false;
                }
            }
            return true;
        }
        default:
            return false;  // 0, 13, 15, 16 cannot be undone
    }
}
