#include "engine/run/effect.h"

#include "engine/catalog.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

constexpr TweakId kNoAction = 13;
constexpr TweakId kMessengerStart = 14;
constexpr TweakId kMessengerRemoval = 15;
constexpr TweakId kSupportAccount = 16;
constexpr TweakId kOfficeReports = 27;
constexpr long kServiceNotInstalled = 1060;
constexpr int kProfessional = 2;

const char* EditionName(int edition) {
    switch (edition) {
        case 1: return "Windows XP Home Edition";
        case 0: return "the version query failed";
        default: return "not Windows XP";
    }
}

}  // namespace

Effect ReadEffect(TweakId id, IProbe& probe) {
    Effect e;
    if (!ql::FindCatalogEntry(id)) {
        e.state = EffectState::NotApplicable;
        e.why = "not in the catalog";
        return e;
    }
    CTweakEngine engine;
    if (id == kNoAction) {
        e.state = EffectState::NotApplicable;
        e.why = "the tweak does nothing";
    } else if (id == kSupportAccount) {
        const int edition = engine.GetWindowsEdition();
        if (edition != kProfessional) {
            e.state = EffectState::NotApplicable;
            e.why = std::string("the account is deleted on Windows XP Professional only; here: ") +
                    EditionName(edition);
        } else {
            e.state = engine.SupportAccountExists() ? EffectState::NotInEffect : EffectState::InEffect;
        }
    } else if (const ql::ServiceTweak* s = ql::FindServiceTweak(id)) {
        CServiceManager services;
        const StartType type = services.GetStartType(s->name);
        if (type == StartType::Disabled) {
            e.state = EffectState::InEffect;
        } else if (type == StartType::Unknown && probe.ServiceConfigError(s->name) == kServiceNotInstalled) {
            e.state = EffectState::NotApplicable;
            e.why = std::string("service ") + s->name + " is not installed";
        }
    } else if (id == kOfficeReports && !engine.IsOfficeXpInstalled()) {
        e.state = EffectState::NotApplicable;
        e.why = "Office XP is not installed";
    } else if (id == kMessengerStart && engine.QueryTweak(kMessengerRemoval)) {
        // Without Messenger there is no start entry to keep away, nor one
        // to put back.
        e.state = EffectState::NotApplicable;
        e.why = "Messenger is not installed";
    } else {
        e.state = engine.QueryTweak(id) ? EffectState::InEffect : EffectState::NotInEffect;
    }
    return e;
}

std::string EditionNote(TweakId id) {
    if (id != kSupportAccount) return std::string();
    return std::string("apply deletes the account ") + ql::catalog::kSupportAccount +
           " on Windows XP Professional only, and only where it exists, by starting a program: no registry or "
           "policy file can carry that step";
}

const char* EffectWord(EffectState state) {
    switch (state) {
        case EffectState::InEffect: return "yes";
        case EffectState::NotInEffect: return "no";
        case EffectState::NotApplicable: return "n/a";
    }
    return "no";
}

}  // namespace qlcli
