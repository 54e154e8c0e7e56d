// Apply, query and restore: one walk over the catalog's steps for the tweak
// and the operation, by the rule its catalog entry gives. What each step
// does stands in RunStep; which steps a tweak has, in which order, is data.
#include "engine/tweak_engine.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "engine/text_value.h"
#include "platform/platform.h"

using namespace ql;

namespace {

// What the steps of one operation share: the engine, the operation's
// service manager, and the text a ReadText step read for the write after it.
struct StepContext {
    CTweakEngine& engine;
    CServiceManager& services;
    std::vector<char> text;
};

bool ReadText(StepContext& c, const Step& s, RegKey root) {
    IRegistry& reg = Registry();
    // Zero filler: the whole buffer is written later, and nothing but the
    // text and zeros may reach the place it is written to.
    c.text.assign(s.size, 0);
    RegKeyHolder key(reg);
    if (key.Open(root, s.key, kKeyRead) != kErrorSuccess) {
        if (s.text) ShowMessage(s.text, kMbOk);
        c.text.clear();
        return false;
    }
    std::uint32_t size = s.size;
    const long r = reg.QueryValue(key.Get(), s.value, nullptr, c.text.data(), &size);
    if (r != kErrorSuccess || !HoldsWholeText(c.text.data(), size, s.size)) {
        // Unreadable, too long for the buffer or not a terminated text:
        // write nothing rather than a cut or foreign text.
        c.text.clear();
        return false;
    }
    // A value may carry bytes behind its text; they stay out of the copy.
    char* end = static_cast<char*>(std::memchr(c.text.data(), 0, s.size));
    std::memset(end, 0, static_cast<std::size_t>(c.text.data() + s.size - end));
    return true;
}

void MakeChain(CTweakEngine& engine, const Step& s, RegKey root) {
    const ChainList chain = ChainListOf(s);
    engine.CreateKeyChain(root, s.key, chain.list.data());
}

bool HoldsCondition(CTweakEngine& engine, Condition condition) {
    switch (condition) {
        case Condition::SupportAccountExists: return engine.SupportAccountExists();
        case Condition::Professional: return engine.GetWindowsEdition() == 2;
        case Condition::OfficeXpInstalled: return engine.IsOfficeXpInstalled();
    }
    return false;
}

// One step on one root of its place; true when it succeeded.
bool RunStep(StepContext& c, const Step& s, RegKey root) {
    CTweakEngine& e = c.engine;
    const ServiceTweak* service = FindServiceTweak(s.id);
    switch (s.kind) {
        case StepKind::SetValue:
            if (s.data) return e.SetRegistryValue(root, s.key, s.value, s.data, s.type, s.size);
            if (c.text.size() < s.size) return false;  // no text was read to write
            return e.SetRegistryValue(root, s.key, s.value, c.text.data(), s.type, s.size);
        case StepKind::CompareValue:
            return e.CompareRegistryValue(root, s.key, s.value, s.type, s.number, s.text) == RegStatus::Matches;
        case StepKind::ValueAbsent:
            return e.CompareRegistryValue(root, s.key, s.value, kRegSz, 0, nullptr) == RegStatus::Missing;
        case StepKind::DeleteValue:
            return e.DeleteRegistryValue(root, s.key, s.value);
        case StepKind::DeleteKey:
            return e.DeleteRegistryKey(root, s.key, s.value);
        case StepKind::KeyChain:
            MakeChain(e, s, root);
            return true;
        case StepKind::ReadText:
            return ReadText(c, s, root);
        case StepKind::SetStartType:
            if (service) c.services.SetStartType(static_cast<StartType>(s.type), service->name);
            return true;
        case StepKind::StopService:
            if (service) c.services.StopNamedService(service->name);
            return true;
        case StepKind::StartService:
            if (service) c.services.StartNamedService(service->name);
            return true;
        case StepKind::ServiceDisabled:
            return service && c.services.GetStartType(service->name) == StartType::Disabled;
        case StepKind::StartProgram:
            if (static_cast<SystemProgram>(s.type) == SystemProgram::MessengerRemoval) {
                e.UninstallMessenger();
            } else {
                e.DeleteSupportAccount();
            }
            return true;
        case StepKind::Check:
            return HoldsCondition(e, static_cast<Condition>(s.type));
    }
    return false;
}

// The tweak's steps for the operation, walked by the rule. An operation with
// no steps returns false.
bool RunSteps(CTweakEngine& engine, CServiceManager& services, TweakId id, Operation op, Rule rule) {
    StepContext c{engine, services, {}};
    const bool twoViews = Registry().TwoViews();
    bool ran = false;
    bool all = true;
    bool any = false;
    bool stop = false;
    for (const Step* s = StepsBegin(); s != StepsEnd() && !stop; ++s) {
        if (s->id != id || s->op != op) continue;
        const PlaceRoots roots = RootsOf(s->root, s->view, twoViews);
        for (int i = 0; i < roots.count && !stop; ++i) {
            const bool ok = RunStep(c, *s, roots.root[i]);
            ran = true;
            all = all && ok;
            any = any || ok;
            stop = (rule.flow == Flow::InTurn && !ok) || (rule.flow == Flow::UntilOne && ok);
        }
    }
    if (!ran) return false;
    switch (rule.result) {
        case Result::True: return true;
        case Result::False: return false;
        case Result::Outcome: break;
    }
    return rule.flow == Flow::Any || rule.flow == Flow::UntilOne ? any : all;
}

bool Run(CTweakEngine& engine, TweakId id, Operation op) {
    CServiceManager services;
    const CatalogEntry* entry = FindCatalogEntry(id);
    if (!entry) return false;
    return RunSteps(engine, services, id, op, entry->rules[static_cast<int>(op)]);
}

}  // namespace

bool CTweakEngine::ApplyTweak(TweakId id) { return Run(*this, id, Operation::Apply); }
bool CTweakEngine::QueryTweak(TweakId id) { return Run(*this, id, Operation::Query); }
bool CTweakEngine::RestoreTweak(TweakId id) { return Run(*this, id, Operation::Restore); }

// The bandwidth tweak's own steps: written, the write's result; removed, false.
bool CTweakEngine::SetBandwidthPolicy(bool remove) {
    CServiceManager services;
    if (remove) {
        RunSteps(*this, services, catalog::kBandwidthTweak, Operation::Restore, Rule{Flow::Each, Result::False});
        return false;
    }
    return RunSteps(*this, services, catalog::kBandwidthTweak, Operation::Apply, Rule{Flow::Each, Result::Outcome});
}
