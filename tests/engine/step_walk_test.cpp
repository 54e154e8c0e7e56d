// The step walk with an observer and a policy: without a policy the calls
// are the engine's own, call for call; the observer hears each step with
// its place, the state before, the call and the system's code; the
// converging policy leaves out what is already so, the desired-state one
// creates a write's missing keys, and a target platform takes the calls
// instead of the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/step_walk.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#include "platform/memory/memory_state_probe.h"
#include "tests/engine/fresh_xp.h"
#include "tests/engine/recording_registry.h"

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
