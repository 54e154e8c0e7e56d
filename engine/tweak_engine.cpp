// Apply, query and restore: one walk over the catalog's steps for the tweak
// and the operation, by the rule its catalog entry gives. What each step
// does stands in RunStep; which steps a tweak has, in which order, is data.
// An observer hears each step and a policy may change how it acts
// (engine/step_walk.h); without them every call is the program's own.
#include "engine/tweak_engine.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/registry_calls.h"
#include "engine/service_manager.h"
#include "engine/step_walk.h"
#include "engine/system_programs.h"
#include "engine/text_value.h"
#include "base/error_codes.h"
#include "platform/platform.h"

using namespace ql;

namespace {

// What the steps of one operation share: the engine, the operation's
// service manager, the text a ReadText step read for the write after it,
// and the walk's observer and policy.
struct StepContext {
    CTweakEngine& engine;
    CServiceManager& services;
    const WalkOptions& options;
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

bool HoldsCondition(CTweakEngine& engine, Condition condition) {
    switch (condition) {
        case Condition::SupportAccountExists: return engine.SupportAccountExists();
        case Condition::Professional: return engine.GetWindowsEdition() == 2;
        case Condition::OfficeXpInstalled: return engine.IsOfficeXpInstalled();
    }
    return false;
}

bool IsChange(StepKind k) {
    switch (k) {
        case StepKind::SetValue:
        case StepKind::DeleteValue:
        case StepKind::DeleteKey:
        case StepKind::KeyChain:
        case StepKind::SetStartType:
        case StepKind::StopService:
        case StepKind::StartService:
        case StepKind::StartProgram: return true;
        case StepKind::CompareValue:
        case StepKind::ValueAbsent:
        case StepKind::ReadText:
        case StepKind::ServiceDisabled:
        case StepKind::Check: return false;
    }
    return false;
}

// The place a step acts on: a value, a key (the one deleted, the chain's
// last), a service; none for programs and conditions.
StepPlace PlaceOf(const Step& s, RegKey root) {
    StepPlace p;
    switch (s.kind) {
        case StepKind::SetValue:
        case StepKind::CompareValue:
        case StepKind::ValueAbsent:
        case StepKind::DeleteValue:
        case StepKind::ReadText:
            p.kind = StepPlace::Kind::Value;
            p.root = root;
            p.key = s.key;
            p.name = s.value ? s.value : "";
            break;
        case StepKind::DeleteKey:
            p.kind = StepPlace::Kind::Key;
            p.root = root;
            p.key = std::string(s.key) + "\\" + s.value;
            break;
        case StepKind::KeyChain:
            p.kind = StepPlace::Kind::Key;
            p.root = root;
            p.key = s.value;
            break;
        case StepKind::SetStartType:
        case StepKind::StopService:
        case StepKind::StartService:
        case StepKind::ServiceDisabled:
            if (const ServiceTweak* t = FindServiceTweak(s.id)) {
                p.kind = StepPlace::Kind::Service;
                p.name = t->name;
            }
            break;
        case StepKind::StartProgram:
        case StepKind::Check: break;
    }
    return p;
}

PlaceState ReadBefore(StepContext& c, const Step& s, const StepPlace& p) {
    switch (p.kind) {
        case StepPlace::Kind::Value: return ReadValueState(p.root, p.key.c_str(), p.name.c_str());
        case StepPlace::Kind::Key: return ReadKeyState(p.root, p.key.c_str());
        case StepPlace::Kind::Service:
            if (s.kind == StepKind::StopService || s.kind == StepKind::StartService) {
                if (!c.options.states) return PlaceState();
                const std::uint32_t state = c.options.states->ServiceState(p.name.c_str());
                return state == kStateUnknown ? PlaceState() : PlaceState::ServiceIn(state);
            } else {
                std::uint32_t type = 0;
                const long r = ReadStartType(p.name.c_str(), c.options.lastError, &type);
                if (r == kErrorSuccess) return PlaceState::StartTypeOf(type);
                return r == kErrorServiceDoesNotExist ? PlaceState::Absent() : PlaceState::Unreadable(r);
            }
        case StepPlace::Kind::None: break;
    }
    return PlaceState();
}

// How many of the chain's keys, from the first, are there: all where its
// last is, else each read until the first that is not.
std::size_t ChainKeysThere(const Step& s, RegKey root, const PlaceState& last) {
    const std::vector<std::string> names = ChainNames(s);
    if (last.kind == PlaceKind::Key) return names.size();
    std::size_t there = 0;
    std::string path = s.key;
    for (; there + 1 < names.size(); ++there) {
        path += "\\" + names[there];
        if (ReadKeyState(root, path.c_str()).kind != PlaceKind::Key) break;
    }
    return there;
}

// A service step's call and the walk's outcome of it: a manager or service
// that did not open is the failed open, a configuration that did not read
// the read that failed.
bool ServiceStep(StepContext& c, StepEvent& e, bool ok, StepCall call) {
    switch (c.services.LastStop()) {
        case CServiceManager::Stop::Done: e.call = call; break;
        case CServiceManager::Stop::Manager: e.call = StepCall::ManagerFailed; break;
        case CServiceManager::Stop::Service: e.call = StepCall::OpenFailed; break;
        case CServiceManager::Stop::Config: e.call = StepCall::Read; break;
    }
    e.code = c.services.LastCode();
    e.changed = ok;
    return true;
}

// One step on one root of its place; true when it succeeded. e receives the
// call made and the system's answer.
bool RunStep(StepContext& c, const Step& s, RegKey root, StepEvent& e) {
    CTweakEngine& en = c.engine;
    const ServiceTweak* service = FindServiceTweak(s.id);
    IStepPolicy* policy = c.options.policy;
    auto registry = [&](const CallOutcome& o, bool result) {
        e.call = o.call;
        e.code = o.code;
        e.keys = o.keys;
        e.unopened = o.unopened;
        e.changed = o.code == kErrorSuccess && o.call != StepCall::OpenFailed;
        return result;
    };
    switch (s.kind) {
        case StepKind::SetValue: {
            // A value read before is in its key: no key to look for.
            const bool create = policy && policy->CreatesMissingKeys(s) && !(e.hasBefore && e.before.Present());
            if (s.data) return registry(WriteValueAt(root, s.key, s.value, s.data, s.type, s.size, create), true);
            if (c.text.size() < s.size) return false;  // no text was read to write
            return registry(WriteValueAt(root, s.key, s.value, c.text.data(), s.type, s.size, create), true);
        }
        case StepKind::CompareValue:
            e.call = StepCall::Read;
            return en.CompareRegistryValue(root, s.key, s.value, s.type, s.number, s.text) == RegStatus::Matches;
        case StepKind::ValueAbsent:
            e.call = StepCall::Read;
            return en.CompareRegistryValue(root, s.key, s.value, kRegSz, 0, nullptr) == RegStatus::Missing;
        case StepKind::DeleteValue: {
            const CallOutcome o = DeleteValueAt(root, s.key, s.value);
            return registry(o, o.code == kErrorSuccess);
        }
        case StepKind::DeleteKey: {
            const CallOutcome o = DeleteKeyAt(root, s.key, s.value);
            return registry(o, o.code == kErrorSuccess);
        }
        case StepKind::KeyChain: {
            const ChainList chain = ChainListOf(s);
            return registry(MakeKeyChain(root, s.key, chain.list.data()), true);
        }
        case StepKind::ReadText:
            e.call = StepCall::Read;
            return ReadText(c, s, root);
        case StepKind::SetStartType:
            if (!service) return true;
            return ServiceStep(c, e, c.services.SetStartType(static_cast<StartType>(s.type), service->name),
                               StepCall::SetStartType);
        case StepKind::StopService:
            if (!service) return true;
            return ServiceStep(c, e, c.services.StopNamedService(service->name), StepCall::StopService);
        case StepKind::StartService:
            if (!service) return true;
            return ServiceStep(c, e, c.services.StartNamedService(service->name), StepCall::StartService);
        case StepKind::ServiceDisabled:
            e.call = StepCall::Read;
            return service && c.services.GetStartType(service->name) == StartType::Disabled;
        case StepKind::StartProgram: {
            bool started = false;
            const bool named = StartSystemProgram(static_cast<SystemProgram>(s.type), &e.program, &started);
            e.call = named ? StepCall::StartProgram : StepCall::None;
            // The system seam says only whether a program started, not why
            // one did not; the platform's last error does.
            e.code = kErrorSuccess;
            if (named && !started) {
                const long code = c.options.lastError ? c.options.lastError() : 0;
                e.code = code != 0 ? code : -1;
            }
            e.changed = started;
            return true;
        }
        case StepKind::Check: {
            e.call = StepCall::Read;
            const int held = policy ? policy->Holds(static_cast<Condition>(s.type)) : -1;
            if (held >= 0) return held == 1;
            return HoldsCondition(en, static_cast<Condition>(s.type));
        }
    }
    return false;
}

// One step on one root, told to the observer and, where the policy says
// its place is already so, left out.
bool WalkStep(StepContext& c, const Step& s, RegKey root) {
    IStepObserver* observer = c.options.observer;
    IStepPolicy* policy = c.options.policy;
    if (!observer && !policy) {
        StepEvent ignored;
        return RunStep(c, s, root, ignored);
    }
    StepEvent e;
    e.id = s.id;
    e.op = s.op;
    e.step = &s;
    e.root = root;
    e.view = s.view;
    e.place = PlaceOf(s, root);
    if (s.kind == StepKind::SetValue) {
        if (s.data) {
            e.data = s.data;
            e.size = s.size;
        } else if (c.text.size() >= s.size) {
            e.data = c.text.data();
            e.size = s.size;
        }
    }
    const bool change = IsChange(s.kind);
    const bool wantsBefore = (observer && observer->WantsBefore()) || (policy && policy->WantsBefore());
    if (wantsBefore && change && e.place.kind != StepPlace::Kind::None) {
        auto read = [&] {
            e.before = ReadBefore(c, s, e.place);
            if (s.kind == StepKind::KeyChain) e.keysThere = ChainKeysThere(s, root, e.before);
        };
        if (c.options.reads) {
            ScopedPlatform reads(*c.options.reads);
            read();
        } else {
            read();
        }
        e.hasBefore = true;
    }
    if (change && policy && policy->LeaveOut(e)) {
        e.leftOut = true;
        e.ok = true;
    } else {
        e.ok = RunStep(c, s, root, e);
        // A call that wrote what was there already changed nothing.
        if (e.changed && e.hasBefore && IsAlreadySo(e)) e.changed = false;
    }
    if (observer) observer->OnStep(e);
    return e.ok;
}

// The tweak's steps for the operation, walked by the rule. An operation with
// no steps returns false.
bool RunSteps(CTweakEngine& engine, CServiceManager& services, TweakId id, Operation op, Rule rule,
              const WalkOptions& options) {
    StepContext c{engine, services, options, {}};
    const bool twoViews = (options.policy && options.policy->EveryView()) || Registry().TwoViews();
    bool ran = false;
    bool all = true;
    bool any = false;
    bool stop = false;
    for (const Step* s = StepsBegin(); s != StepsEnd() && !stop; ++s) {
        if (s->id != id || s->op != op) continue;
        const PlaceRoots roots = RootsOf(s->root, s->view, twoViews);
        for (int i = 0; i < roots.count && !stop; ++i) {
            const bool ok = WalkStep(c, *s, roots.root[i]);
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

bool Walk(CTweakEngine& engine, TweakId id, Operation op, Rule rule, const WalkOptions& options) {
    CServiceManager services(options.lastError);
    if (options.observer) options.observer->OnOperationStart(id, op);
    const bool result = RunSteps(engine, services, id, op, rule, options);
    if (options.observer) options.observer->OnOperationEnd(id, op, result);
    return result;
}

bool Run(CTweakEngine& engine, TweakId id, Operation op) {
    const CatalogEntry* entry = FindCatalogEntry(id);
    if (!entry) return false;
    CServiceManager services;
    return RunSteps(engine, services, id, op, entry->rules[static_cast<int>(op)], WalkOptions());
}

}  // namespace

bool ql::RunOperation(TweakId id, Operation op, const WalkOptions& options) {
    const CatalogEntry* entry = FindCatalogEntry(id);
    if (!entry) return false;
    const Platform* target = options.policy ? options.policy->Target() : nullptr;
    CTweakEngine engine;
    if (!target) return Walk(engine, id, op, entry->rules[static_cast<int>(op)], options);
    ScopedPlatform scope(*target);
    return Walk(engine, id, op, entry->rules[static_cast<int>(op)], options);
}

bool CTweakEngine::ApplyTweak(TweakId id) { return Run(*this, id, Operation::Apply); }
bool CTweakEngine::QueryTweak(TweakId id) { return Run(*this, id, Operation::Query); }
bool CTweakEngine::RestoreTweak(TweakId id) { return Run(*this, id, Operation::Restore); }

// The bandwidth tweak's own steps: written, the write's result; removed, false.
bool CTweakEngine::SetBandwidthPolicy(bool remove) {
    CServiceManager services;
    if (remove) {
        RunSteps(*this, services, catalog::kBandwidthTweak, Operation::Restore, Rule{Flow::Each, Result::False},
                 WalkOptions());
        return false;
    }
    return RunSteps(*this, services, catalog::kBandwidthTweak, Operation::Apply, Rule{Flow::Each, Result::Outcome},
                    WalkOptions());
}
