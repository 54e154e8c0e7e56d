#include "engine/run/effect.h"

#include <utility>

#include "engine/catalog.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

constexpr long kServiceNotInstalled = 1060;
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
            } else if (type == StartType::Unknown && probe.ServiceConfigError(s->name) == kServiceNotInstalled) {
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
        case ql::Needs::Nothing:
            break;
    }
    e.state = Queried(engine, id);
    return e;
}

}  // namespace qlcli
