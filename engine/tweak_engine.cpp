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

// The roots of a place as this system's registry has them.
PlaceRoots Roots(RegKey root, PlaceView view) { return RootsOf(root, view, Registry().TwoViews()); }
RegKey Root(RegKey root, PlaceView view) { return RootOf(root, view, Registry().TwoViews()); }

}  // namespace

bool CTweakEngine::ApplyTweak(TweakId id) {
    CServiceManager services;
    if (!InCatalog(id)) return false;

    if (const ValueWrite* w = FindApplyWrite(id)) {
        const PlaceRoots r = Roots(w->root, w->view);
        bool done = true;
        for (int i = 0; i < r.count; ++i) done = SetRegistryValue(r.root[i], w->key, w->value, w->data, w->type, w->size) && done;
        return done;
    }
    if (const ServiceTweak* s = FindServiceTweak(id)) {
        services.SetStartType(StartType::Disabled, s->name);
        services.StopNamedService(s->name);
        return true;
    }
    switch (id) {
        case 0: {
            // Deleted in every view that has it; done when one had it.
            const PlaceRoots r = Roots(kLocalMachine, catalog::kAlexaView);
            bool deleted = false;
            for (int i = 0; i < r.count; ++i) {
                deleted = DeleteRegistryKey(r.root[i], catalog::kAlexaParent, catalog::kAlexaSubkey) || deleted;
            }
            return deleted;
        }
        case 14:
            return DeleteRegistryValue(Root(kCurrentUser, catalog::kRunView), catalog::kRunKey, catalog::kRunValue);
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
            const catalog::PolicyPlace& user = catalog::kOfficePlaces[0];
            const catalog::PolicyPlace& byDefault = catalog::kOfficePlaces[1];
            CreateKeyChain(Root(user.root, user.view), catalog::kOfficePolicyBaseUser, catalog::kOfficeChain);
            CreateKeyChain(Root(byDefault.root, byDefault.view), catalog::kOfficePolicyBaseDefault,
                           catalog::kOfficeChain);
            // Each write only after the one before reported success; since
            // SetRegistryValue always does, all eight are made.
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (!SetRegistryValue(Root(place.root, place.view), place.key, value, kDwordOne, kRegDword, 4)) {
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
    const RegKey user = Root(kCurrentUser, catalog::kPschedView);
    if (!remove) {
        CreateKeyChain(user, catalog::kPschedBase, catalog::kPschedChain);
        return SetRegistryValue(user, catalog::kPschedKeyLocal, catalog::kPschedValue, kDwordZero, kRegDword, 4);
    }
    DeleteRegistryKey(user, catalog::kPschedParentLocal, catalog::kPschedSubkey);
    DeleteRegistryKey(user, catalog::kPschedParentLokal, catalog::kPschedSubkey);
    return false;
}

bool CTweakEngine::QueryTweak(TweakId id) {
    CServiceManager services;
    if (!InCatalog(id)) return false;

    // A place kept in two views is in effect when it is so in both.
    if (const ValueCompare* c = FindQueryCompare(id)) {
        const PlaceRoots r = Roots(c->root, c->view);
        for (int i = 0; i < r.count; ++i) {
            if (CompareRegistryValue(r.root[i], c->key, c->value, c->kind, c->number, c->text) != RegStatus::Matches) {
                return false;
            }
        }
        return true;
    }
    if (const ValueRef* a = FindQueryAbsence(id)) {
        const PlaceRoots r = Roots(a->root, a->view);
        for (int i = 0; i < r.count; ++i) {
            if (CompareRegistryValue(r.root[i], a->key, a->value, kRegSz, 0, nullptr) != RegStatus::Missing) {
                return false;
            }
        }
        return true;
    }
    if (const ServiceTweak* s = FindServiceTweak(id)) {
        return services.GetStartType(s->name) == StartType::Disabled;
    }
    switch (id) {
        case 16:
            return SupportAccountExists() && GetWindowsEdition() == 2;
        case 26: {
            const RegKey user = Root(kCurrentUser, catalog::kPschedView);
            if (CompareRegistryValue(user, catalog::kPschedKeyLokal, catalog::kPschedValue, kRegDword, 0,
                                     nullptr) == RegStatus::Matches) {
                return true;
            }
            return CompareRegistryValue(user, catalog::kPschedKeyLocal,
                                        catalog::kPschedValue, kRegDword, 0, nullptr) == RegStatus::Matches;
        }
        case 27: {
            if (!IsOfficeXpInstalled()) return false;
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (CompareRegistryValue(Root(place.root, place.view), place.key, value, kRegDword, 1, nullptr) !=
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
        const PlaceRoots r = Roots(w->root, w->view);
        bool done = true;
        for (int i = 0; i < r.count; ++i) done = SetRegistryValue(r.root[i], w->key, w->value, w->data, w->type, w->size) && done;
        return done;
    }
    if (const ValueRef* d = FindRestoreDeletion(id)) {
        const PlaceRoots r = Roots(d->root, d->view);
        bool done = true;
        for (int i = 0; i < r.count; ++i) done = DeleteRegistryValue(r.root[i], d->key, d->value) && done;
        return done;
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
                if (key.Open(Root(kClassesRoot, catalog::kMessengerServerView), catalog::kMessengerServerKey, kKeyRead) !=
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
            return SetRegistryValue(Root(kCurrentUser, catalog::kRunView), catalog::kRunKey, catalog::kRunValue, path,
                                    kRegSz, kMessengerPathSize);
        }
        case 26:
            return SetBandwidthPolicy(true);
        case 27: {
            for (const auto& place : catalog::kOfficePlaces) {
                for (const char* value : catalog::kOfficeValues) {
                    if (!DeleteRegistryValue(Root(place.root, place.view), place.key, value)) return false;
                }
            }
            return true;
        }
        default:
            return false;  // 0, 13, 15, 16 cannot be undone
    }
}
