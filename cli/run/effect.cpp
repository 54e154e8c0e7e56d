#include "cli/run/effect.h"

#include <string>
#include <utility>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "base/error_codes.h"

namespace qlcli {

namespace {

constexpr int kProfessional = 2;

const char* EditionName(int edition) {
    switch (edition) {
        case 1: return "Windows XP Home Edition";
        case 0: return "the version query failed";
        default: return "not Windows XP";
    }
}

Effect NotApplicable(std::string why) {
    Effect e;
    e.state = EffectState::NotApplicable;
    e.why = std::move(why);
    return e;
}

std::string ReleaseName(int release) {
    return release == 0 ? "an older Windows, or the version query failed" : "Windows " + std::to_string(release);
}

EffectState Queried(CTweakEngine& engine, TweakId id) {
    return engine.QueryTweak(id) ? EffectState::InEffect : EffectState::NotInEffect;
}

}  // namespace

Effect ReadEffect(TweakId id, IProbe& probe) {
    const ql::CatalogEntry* entry = ql::FindCatalogEntry(id);
    if (!entry) return NotApplicable("not in the catalog");
    CTweakEngine engine;
    Effect e;
    switch (entry->needs) {
        case ql::Needs::DoesNothing:
            return NotApplicable("the tweak does nothing");
        case ql::Needs::Professional: {
            const int edition = engine.GetWindowsEdition();
            if (edition != kProfessional) {
                return NotApplicable(std::string("the account is deleted on Windows XP Professional only; here: ") +
                                     EditionName(edition));
            }
            e.state = engine.SupportAccountExists() ? EffectState::NotInEffect : EffectState::InEffect;
            return e;
        }
        case ql::Needs::Service: {
            const ql::ServiceTweak* s = ql::FindServiceTweak(id);
            if (!s) break;
            CServiceManager services;
            const StartType type = services.GetStartType(s->name);
            if (type == StartType::Disabled) {
                e.state = EffectState::InEffect;
            } else if (type == StartType::Unknown && probe.ServiceConfigError(s->name) == ql::kErrorServiceDoesNotExist) {
                return NotApplicable(std::string("service ") + s->name + " is not installed");
            }
            return e;
        }
        case ql::Needs::OfficeXp:
            if (!engine.IsOfficeXpInstalled()) return NotApplicable("Office XP is not installed");
            break;
        case ql::Needs::Messenger:
            // Without Messenger there is no start entry to keep away, nor one
            // to put back.
            if (engine.QueryTweak(ql::TweakStarting(ql::SystemProgram::MessengerRemoval))) {
                return NotApplicable("Messenger is not installed");
            }
            break;
        case ql::Needs::Windows10:
        case ql::Needs::Windows11: {
            const int needed = ql::WindowsReleaseNeeded(entry->needs);
            const int release = engine.GetWindowsRelease();
            if (release < needed) {
                return NotApplicable("the policy is read by Windows " + std::to_string(needed) +
                                     " and later; here: " + ReleaseName(release));
            }
            break;
        }
        case ql::Needs::Nothing:
            break;
    }
    e.state = Queried(engine, id);
    return e;
}

}  // namespace qlcli
