// The step walk with an observer and a policy: without a policy the calls
// are the engine's own, call for call; the observer hears each step with
// its place, the state before, the call and the system's code; the
// converging policy leaves out what is already so, the desired-state one
// creates a write's missing keys, and a target platform takes the calls
// instead of the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error_codes.h"
#include "engine/catalog.h"
#include "engine/step_walk.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_state_probe.h"
#include "tests/engine/fresh_xp.h"
#include "tests/engine/recording_registry.h"
#include "tests/support/forwarding.h"

using namespace ql;
using namespace qltest;

namespace {

struct Heard : IStepObserver {
    bool before = false;
    std::vector<StepEvent> events;
    std::vector<std::string> operations;
    bool WantsBefore() const override { return before; }
    void OnStep(const StepEvent& e) override { events.push_back(e); }
    void OnOperationStart(TweakId id, Operation op) override {
        operations.push_back("start " + std::to_string(id) + " " + std::to_string(static_cast<int>(op)));
    }
    void OnOperationEnd(TweakId id, Operation op, bool result) override {
        operations.push_back("end " + std::to_string(id) + " " + std::to_string(static_cast<int>(op)) + " " +
                             (result ? "true" : "false"));
    }
    std::vector<StepEvent> Of(StepCall call) const {
        std::vector<StepEvent> out;
        for (const auto& e : events) {
            if (e.call == call) out.push_back(e);
        }
        return out;
    }
};

// Every call one operation makes on a fresh XP, in order, and its result.
struct Calls {
    std::vector<std::string> registry, services, system;
    bool result = false;
    bool operator==(const Calls& o) const {
        return registry == o.registry && services == o.services && system == o.system && result == o.result;
    }
};

template <class Run>
Calls CallsOf(Run run) {
    MemoryPlatform p;
    InstallFreshXp(p);
    PlayPrograms(p);
    KeyTextRegistry texts(p.registry);
    Calls c;
    {
        ScopedPlatform scope(Platform{&texts, &p.services, &p.system, &p.prompts});
        c.result = run();
    }
    c.registry = texts.calls;
    c.services = p.services.Log();
    c.system = p.system.events;
    return c;
}

const Operation kOperations[] = {Operation::Apply, Operation::Query, Operation::Restore};

TEST(StepWalk, AnObserverThatAsksNothingChangesNoCall) {
    for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
        for (Operation op : kOperations) {
            SCOPED_TRACE("id " + std::to_string(e->id) + " op " + std::to_string(static_cast<int>(op)));
            const Calls plain = CallsOf([&] {
                CTweakEngine engine;
                switch (op) {
                    case Operation::Apply: return engine.ApplyTweak(e->id);
                    case Operation::Query: return engine.QueryTweak(e->id);
                    case Operation::Restore: return engine.RestoreTweak(e->id);
                }
                return false;
            });
            Heard heard;
            const Calls observed = CallsOf([&] {
                WalkOptions w;
                w.observer = &heard;
                return RunOperation(e->id, op, w);
            });
            EXPECT_TRUE(plain == observed);
            EXPECT_EQ(heard.operations.size(), 2u);
        }
    }
}

TEST(StepWalk, HearsEachStepWithItsPlaceCallAndCode) {
    MemoryPlatform p;
    InstallFreshXp(p);
    Heard heard;
    heard.before = true;
    WalkOptions w;
    w.observer = &heard;
    // 4: one value written into a key a fresh XP has.
    EXPECT_TRUE(RunOperation(4, Operation::Apply, w));
    ASSERT_EQ(heard.events.size(), 1u);
    const StepEvent& e = heard.events[0];
    const Step& s = *FindApplyWrite(4);
    EXPECT_EQ(e.id, 4);
    EXPECT_EQ(e.op, Operation::Apply);
    EXPECT_EQ(e.step, &s);
    EXPECT_EQ(e.place.kind, StepPlace::Kind::Value);
    EXPECT_EQ(e.place.key, s.key);
    EXPECT_EQ(e.place.name, s.value);
    EXPECT_EQ(e.call, StepCall::SetValue);
    EXPECT_EQ(e.code, kErrorSuccess);
    EXPECT_TRUE(e.hasBefore);
    EXPECT_NE(e.before.kind, PlaceKind::Unknown);
    EXPECT_TRUE(e.changed);
    EXPECT_TRUE(e.ok);

    // Again: the same bytes are written, and nothing changed.
    heard.events.clear();
    RunOperation(4, Operation::Apply, w);
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].call, StepCall::SetValue);
    EXPECT_EQ(heard.events[0].before, PlaceState::ValueOf(s.type, std::vector<std::uint8_t>(s.data, s.data + s.size)));
    EXPECT_FALSE(heard.events[0].changed);
}

TEST(StepWalk, AWriteWhoseKeyIsMissingIsAFailedOpenAndChangesNothing) {
    MemoryPlatform p;  // an empty registry: not even the write's key
    Heard heard;
    heard.before = true;
    WalkOptions w;
    w.observer = &heard;
    EXPECT_TRUE(RunOperation(4, Operation::Apply, w));  // as the engine says: success
    ASSERT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(heard.events[0].call, StepCall::OpenFailed);
    EXPECT_EQ(heard.events[0].code, kErrorFileNotFound);
    EXPECT_EQ(heard.events[0].before, PlaceState::Absent());
    EXPECT_FALSE(heard.events[0].changed);
}

TEST(StepWalk, ServiceStepsCarryTheManagersCodeAndState) {
    MemoryPlatform p;
    InstallFreshXp(p);
    MemoryStateProbe states(&p.registry, &p.services);
    const ServiceTweak* t = FindServiceTweak(9);
    ASSERT_NE(t, nullptr);
    p.services.Find(t->name)->running = false;
    Heard heard;
    heard.before = true;
    WalkOptions w;
    w.observer = &heard;
    w.states = &states;
    w.lastError = [&] { return p.services.LastError(); };
    RunOperation(9, Operation::Apply, w);
    const auto start = heard.Of(StepCall::SetStartType);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].place.kind, StepPlace::Kind::Service);
    EXPECT_EQ(start[0].place.name, t->name);
    EXPECT_EQ(start[0].code, kErrorSuccess);
    EXPECT_EQ(start[0].before, PlaceState::StartTypeOf(kServiceAutoStart));
    const auto stop = heard.Of(StepCall::StopService);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].before, PlaceState::ServiceIn(kStateStopped));
    EXPECT_EQ(stop[0].code, kErrorServiceNotActive);
    EXPECT_FALSE(stop[0].changed);
}

TEST(StepWalk, ConvergingLeavesOutWhatIsAlreadySo) {
    MemoryPlatform p;
    InstallFreshXp(p);
    MemoryStateProbe states(&p.registry, &p.services);
    ConvergePolicy converge;
    Heard heard;
    WalkOptions w;
    w.observer = &heard;
    w.policy = &converge;
    w.states = &states;
    for (TweakId id : {1, 4, 9, 26}) {
        SCOPED_TRACE(id);
        heard.events.clear();
        RunOperation(id, Operation::Apply, w);
        EXPECT_FALSE(heard.Of(StepCall::SetValue).empty() && heard.Of(StepCall::SetStartType).empty() &&
                     heard.Of(StepCall::CreateKeys).empty());
        // Applied once, the second run has nothing left to do.
        heard.events.clear();
        p.registry.ClearLog();
        p.services.ClearLog();
        EXPECT_TRUE(RunOperation(id, Operation::Query, WalkOptions()));
        RunOperation(id, Operation::Apply, w);
        ASSERT_FALSE(heard.events.empty());
        for (const StepEvent& e : heard.events) {
            EXPECT_TRUE(e.leftOut);
            EXPECT_EQ(e.call, StepCall::None);
            EXPECT_FALSE(e.changed);
        }
        for (const std::string& line : p.registry.Log()) EXPECT_EQ(line.rfind("set ", 0), std::string::npos) << line;
        for (const std::string& line : p.services.Log()) EXPECT_EQ(line.rfind("change ", 0), std::string::npos) << line;
    }
}

// Creates whatever keys a write's path lacks.
struct DesiredState : IStepPolicy {
    bool CreatesMissingKeys(const Step&) override { return true; }
};

struct DesiredStateAndHeard : DesiredState, Heard {};

// A write that makes its path opens its key first, as every write does:
// only where that open finds no key are the keys above it asked for, from
// the deepest, and the missing ones made one by one; the event names each
// key made, and the one whose create failed.
TEST(StepWalk, AWriteThatMakesItsPathOpensItsKeyFirstAndAsksAboveOnlyWhereItIsMissing) {
    const std::string key = std::string("HKLM\\") + FindApplyWrite(4)->key;  // ...\PCHealth\ErrorReporting
    const std::string pchealth = key.substr(0, key.rfind('\\'));
    const std::string microsoft = pchealth.substr(0, pchealth.rfind('\\'));
    struct Case {
        const char* what;
        const char* there;  // the deepest key the registry has
        bool failCreate;
        std::vector<std::string> opens, creates;
        StepCall call;
        long code;
        std::vector<std::string> keys;
    };
    const std::string ec = key.substr(5), pc = pchealth.substr(5);
    const std::string openEc = "open " + key + " f003f", createEc = "create " + key + " f003f";
    const std::string look = "open " + pchealth + " 20019", found = "open " + microsoft + " 20019";
    const std::string below = "open " + microsoft + " 4", createPc = "create " + pchealth + " 4";
    const Case cases[] = {
        {"the key there", "write", false, {openEc}, {}, StepCall::SetValue, kErrorSuccess, {}},
        {"two keys missing", "microsoft", false, {openEc, look, found, below}, {createPc, createEc},
         StepCall::SetValue, kErrorSuccess, {pc, ec}},
        {"the first create refused", "microsoft", true, {openEc, look, found, below}, {createPc},
         StepCall::CreateKeys, kErrorAccessDenied, {pc}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPlatform p;
        p.registry.CreatePath(kLocalMachine, std::string(k.there) == "write" ? ec : microsoft.substr(5));
        if (k.failCreate) p.registry.FailCall(MemoryRegistry::Op::Create, 0);
        KeyTextRegistry texts(p.registry);
        DesiredStateAndHeard policy;
        WalkOptions w;
        w.policy = &policy;
        w.observer = &policy;
        {
            ScopedPlatform scope(Platform{&texts, &p.services, &p.system, &p.prompts});
            RunOperation(4, Operation::Apply, w);
        }
        EXPECT_EQ(k.opens, texts.Only("open"));
        EXPECT_EQ(k.creates, texts.Only("create"));
        ASSERT_EQ(policy.events.size(), 1u);
        EXPECT_EQ(policy.events[0].call, k.call);
        EXPECT_EQ(policy.events[0].code, k.code);
        EXPECT_EQ(policy.events[0].keys, k.keys);
        EXPECT_EQ(0, p.registry.OpenHandles());
    }
}

TEST(StepWalk, TheDesiredStateCreatesAWritesMissingKeys) {
    MemoryPlatform p;  // an empty registry: not even the write's key
    DesiredState desired;
    WalkOptions w;
    w.policy = &desired;
    RunOperation(4, Operation::Apply, w);
    EXPECT_TRUE(RunOperation(4, Operation::Query, WalkOptions()));
}

// Acts on another platform instead of the current one.
struct OnTarget : IStepPolicy {
    const Platform* target = nullptr;
    const Platform* Target() override { return target; }
};

TEST(StepWalk, ATargetTakesTheCallsInsteadOfTheSystem) {
    MemoryPlatform system;
    InstallFreshXp(system);
    MemoryRegistry otherRegistry;
    MemoryServices otherServices;
    MemorySystem otherSystem;
    InstallFreshXpInto(otherRegistry, otherServices, otherSystem);
    const Platform other{&otherRegistry, &otherServices, &otherSystem, &system.prompts};
    OnTarget policy;
    policy.target = &other;
    WalkOptions w;
    w.policy = &policy;
    RunOperation(4, Operation::Apply, w);
    EXPECT_FALSE(RunOperation(4, Operation::Query, WalkOptions()));
    EXPECT_TRUE(RunOperation(4, Operation::Query, w));
    EXPECT_TRUE(system.registry.Log().empty());
}

}  // namespace

// After each answer that the buffer was too small, the value grows by a
// hundred characters, as often as told.
class GrowingValue : public ForwardingRegistry {
public:
    GrowingValue(MemoryRegistry& store, int growths) : ForwardingRegistry(store), m_store(store), m_growths(growths) {}
    int queries = 0;
    std::string text = std::string(10, 'v');

protected:
    void After(const RegistryCall& c) override {
        if (c.op != RegistryCall::Op::Query) return;
        ++queries;
        if (c.result == kErrorMoreData && m_growths > 0) {
            --m_growths;
            text += std::string(100, 'w');
            m_store.PutString(kCurrentUser, "Software\\Grows", "Text", text);
        }
    }

private:
    MemoryRegistry& m_store;
    int m_growths;
};

TEST(PlaceReads, AValueIsReadWholeWhileItGrowsAndGivenUpAfterFourTries) {
    struct Case {
        const char* what;
        bool key, value;
        std::size_t length;  // of the text at first
        int growths;
        PlaceKind kind;
        int queries;
    };
    const Case cases[] = {
        {"fits the first buffer", true, true, 10, 0, PlaceKind::Value, 1},
        {"larger than the first buffer", true, true, 200, 0, PlaceKind::Value, 2},
        {"grows once between the answers", true, true, 200, 1, PlaceKind::Value, 3},
        {"grows at every try", true, true, 200, 100, PlaceKind::Unknown, 4},
        {"no such value", true, false, 10, 0, PlaceKind::Absent, 1},
        {"no such key", false, false, 10, 0, PlaceKind::Absent, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPlatform p;
        GrowingValue registry(p.registry, k.growths);
        registry.text = std::string(k.length, 'v');
        if (k.key) p.registry.CreatePath(kCurrentUser, "Software\\Grows");
        if (k.value) p.registry.PutString(kCurrentUser, "Software\\Grows", "Text", registry.text);
        PlaceState read;
        {
            ScopedPlatform scope(Platform{&registry, &p.services, &p.system, &p.prompts});
            read = ReadValueState(kCurrentUser, "Software\\Grows", "Text");
        }
        EXPECT_EQ(k.queries, registry.queries);
        if (k.kind == PlaceKind::Unknown) {
            EXPECT_EQ(read, PlaceState::Unreadable(kErrorMoreData));
        } else {
            EXPECT_EQ(read.kind, k.kind);
        }
        if (k.kind == PlaceKind::Value) {
            MemoryRegistry::Value now;
            ASSERT_TRUE(p.registry.Get(kCurrentUser, "Software\\Grows", "Text", &now));
            EXPECT_EQ(read, PlaceState::ValueOf(kRegSz, now.data));
        }
        EXPECT_EQ(0, p.registry.OpenHandles());
    }
}

class CountingQueries : public ForwardingServices {
public:
    using ForwardingServices::ForwardingServices;
    int queries = 0;

protected:
    void Before(const ServiceCall& c) override { queries += c.op == ServiceCall::Op::QueryConfig; }
};

TEST(PlaceReads, AStartTypeIsReadWithTheSizeTheManagerNamesOrTheCodeOfWhatFailed) {
    struct Case {
        const char* what;
        bool installed;
        std::size_t pathLength;
        bool refuse;
        long code;
    };
    const Case cases[] = {
        {"small", true, 40, false, kErrorSuccess},
        {"a configuration of 20000 bytes", true, 20000, false, kErrorSuccess},
        {"the read refused", true, 40, true, kErrorAccessDenied},
        {"not installed", false, 40, false, kErrorServiceDoesNotExist},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        MemoryPlatform p;
        if (k.installed) p.services.Install("Big", kServiceDisabled).binaryPath = std::string(k.pathLength, 'x');
        if (k.refuse) p.services.FailCall(MemoryServices::Op::Query, 0);
        CountingQueries services(p.services);
        std::uint32_t type = 0;
        long code = 0;
        {
            ScopedPlatform scope(Platform{&p.registry, &services, &p.system, &p.prompts});
            code = ReadStartType("Big", [&] { return p.services.LastError(); }, &type);
        }
        EXPECT_EQ(k.code, code);
        if (k.code == kErrorSuccess) {
            EXPECT_EQ(kServiceDisabled, type);
        }
        // The record alone first, then once more with the size named.
        EXPECT_EQ(k.installed ? (k.refuse ? 1 : 2) : 0, services.queries);
    }
}
