// Every seam call of every engine operation made to fail in turn, on a
// Windows XP whose keys and services the catalog touches are all there. For
// apply, query and restore of each id: run once to learn the calls, then fail
// each registry call (by kind and index), each service-manager call, the
// program start and the version query; refuse access to each key the
// operation opens; put a 200-byte value in place of each value it reads;
// remove each service it opens. After every run no handle may be open, and
// the result must be the one the failure leads to by the engine's rules.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_system.h"
#include "platform/platform.h"
#include "tests/engine/fault_seams.h"
#include "tests/engine/fresh_xp.h"

using namespace ql;
using qltest::LowerText;
using RegOp = MemoryRegistry::Op;
using SvcOp = MemoryServices::Op;

namespace {

enum class Action { Apply, Query, Restore };
enum class State { Default, Applied };

// A fresh Windows XP Professional (tests/engine/fresh_xp.h): the support
// account, Messenger, Office XP and the Alexa extension installed, and every
// key the catalog writes to.
struct Xp {
    MemoryRegistry registry;
    MemoryServices services;
    MemorySystem system;
    MemoryPrompts prompts;
    qltest::FaultSiteRegistry regCalls{registry};
    qltest::FaultSiteServices svcCalls{services};
    ScopedPlatform scope{Platform{&regCalls, &svcCalls, &system, &prompts}};
    CTweakEngine engine;

    explicit Xp(State state) {
        qltest::InstallFreshXpInto(registry, services, system);
        if (state == State::Applied) {
            for (const CatalogEntry* e = CatalogBegin(); e != CatalogEnd(); ++e) {
                engine.ApplyTweak(e->id);
            }
        }
        regCalls.Clear();
        svcCalls.Clear();
        system.starts.clear();
        system.sleeps.clear();
    }

    bool Run(Action action, TweakId id) {
        switch (action) {
            case Action::Apply: return engine.ApplyTweak(id);
            case Action::Query: return engine.QueryTweak(id);
            default: return engine.RestoreTweak(id);
        }
    }
};

// One way of making an operation fail, and which of the calls of the
// recorded run it makes fail.
struct Fault {
    std::string what = "no fault";
    std::function<void(Xp&)> inject = [](Xp&) {};
    std::set<std::pair<RegOp, int>> regHits;
    std::set<std::pair<SvcOp, int>> svcHits;
    bool versionFails = false;

    bool Hit(RegOp op) const {
        for (const auto& h : regHits) {
            if (h.first == op) return true;
        }
        return false;
    }
    bool Hit(RegOp op, int index) const { return regHits.count({op, index}) != 0; }
    bool Hit(SvcOp op) const {
        for (const auto& h : svcHits) {
            if (h.first == op) return true;
        }
        return false;
    }
    // The first value, in call order, whose open or deletion failed.
    int FirstFailedDeletion(int count) const {
        for (int k = 0; k < count; ++k) {
            if (Hit(RegOp::Open, k) || Hit(RegOp::DeleteValue, k)) return k;
        }
        return count;
    }
};

using Rule = bool (*)(const Fault&);

bool True(const Fault&) { return true; }
bool False(const Fault&) { return false; }
// A comparison: the key not opened or the value not read means not in effect.
bool UnlessRead(const Fault& f) { return !f.Hit(RegOp::Open) && !f.Hit(RegOp::Query); }
// A presence test: the key not opened or the value not read means absent.
bool IfNotRead(const Fault& f) { return f.Hit(RegOp::Open) || f.Hit(RegOp::Query); }
bool UnlessDeleteFails(const Fault& f) {
    return !f.Hit(RegOp::Open) && !f.Hit(RegOp::DeleteKey) && !f.Hit(RegOp::DeleteValue);
}
bool UnlessStartTypeUnread(const Fault& f) {
    return !f.Hit(SvcOp::OpenManager) && !f.Hit(SvcOp::OpenService) && !f.Hit(SvcOp::Query);
}
bool UnlessVersionFails(const Fault& f) { return !f.versionFails; }
// Applied leaves the value under "LocalMachine" only: the "LokalMachine" open
// (0) fails anyway, the "LocalMachine" open (1) and read (0) decide.
bool UnlessLocalPolicyUnread(const Fault& f) {
    return !f.Hit(RegOp::Open, 1) && !f.Hit(RegOp::Query, 0);
}
// The first open (0) and read (0) decide: Messenger's registration for the
// restore of its start entry, the Windows folder for its removal.
bool UnlessFirstReadFails(const Fault& f) {
    return !f.Hit(RegOp::Open, 0) && !f.Hit(RegOp::Query, 0);
}

struct Row {
    Action action;
    std::vector<TweakId> ids;
    State state;
    Rule result;
};

const std::vector<TweakId> kValueIds = {1, 2, 3, 4, 5, 6, 7, 8, 19, 21, 22, 23, 24};
const std::vector<TweakId> kServiceIds = {9, 10, 11, 12, 25};
// The policies of Windows 10 and 11: a key chain and a write, a comparison, a deletion.
const std::vector<TweakId> kWindowsPolicyIds = {28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42};
const std::vector<TweakId> kOutside = {17, 18, 20, kLastTweak + 1, -1};

std::vector<TweakId> Plus(std::vector<TweakId> a, const std::vector<TweakId>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {Action::Apply, kValueIds, State::Default, True},
        {Action::Apply, kServiceIds, State::Default, True},
        {Action::Apply, {0, 14}, State::Default, UnlessDeleteFails},
        {Action::Apply, Plus({15, 16, 27}, kWindowsPolicyIds), State::Default, True},
        {Action::Apply, Plus({13, 26}, kOutside), State::Default, False},

        {Action::Query, Plus(Plus(kValueIds, {27}), kWindowsPolicyIds), State::Applied, UnlessRead},
        {Action::Query, {0, 14, 15}, State::Default, IfNotRead},
        {Action::Query, kServiceIds, State::Applied, UnlessStartTypeUnread},
        {Action::Query, {16}, State::Applied, UnlessVersionFails},
        {Action::Query, {26}, State::Applied, UnlessLocalPolicyUnread},
        {Action::Query, Plus({13}, kOutside), State::Applied, False},

        {Action::Restore, {4, 5, 6, 7, 8, 19, 21, 23}, State::Applied, True},
        {Action::Restore, kServiceIds, State::Applied, True},
        {Action::Restore, Plus({1, 2, 3, 22, 24, 27}, kWindowsPolicyIds), State::Applied, UnlessDeleteFails},
        {Action::Restore, {14}, State::Applied, UnlessFirstReadFails},
        {Action::Restore, Plus({0, 13, 15, 16, 26}, kOutside), State::Applied, False},
    };
    return rows;
}

const Row* FindRow(Action action, TweakId id) {
    for (const Row& r : Rows()) {
        if (r.action != action) continue;
        for (TweakId i : r.ids) {
            if (i == id) return &r;
        }
    }
    return nullptr;
}

template <typename Call, typename Op>
std::vector<std::pair<Op, int>> Indexed(const std::vector<Call>& calls) {
    std::vector<std::pair<Op, int>> out;
    std::map<Op, int> seen;
    for (const Call& c : calls) out.push_back({c.op, seen[c.op]++});
    return out;
}

struct Probe {
    std::vector<Fault> faults;  // the first is no fault at all
    std::size_t seamCalls;      // registry and service-manager calls of the undisturbed run
};

// Every fault for one operation, learnt from one undisturbed run.
Probe FaultsFor(Action action, TweakId id, State state) {
    Xp probe(state);
    probe.Run(action, id);
    const std::vector<qltest::RegCall> reg = probe.regCalls.Calls();
    const std::vector<qltest::SvcCall> svc = probe.svcCalls.Calls();
    const auto regIndex = Indexed<qltest::RegCall, RegOp>(reg);
    const auto svcIndex = Indexed<qltest::SvcCall, SvcOp>(svc);

    std::vector<Fault> faults(1);
    for (const auto& h : regIndex) {
        Fault f;
        f.what = "registry call " + std::to_string(static_cast<int>(h.first)) + " #" +
                 std::to_string(h.second) + " fails";
        f.inject = [h](Xp& xp) { xp.registry.FailCall(h.first, h.second); };
        f.regHits.insert(h);
        faults.push_back(f);
    }
    for (const auto& h : svcIndex) {
        Fault f;
        f.what = "service call " + std::to_string(static_cast<int>(h.first)) + " #" +
                 std::to_string(h.second) + " fails";
        f.inject = [h](Xp& xp) { xp.services.FailCall(h.first, h.second); };
        f.svcHits.insert(h);
        faults.push_back(f);
    }
    {
        Fault f;
        f.what = "program start fails";
        f.inject = [](Xp& xp) { xp.system.startSucceeds = false; };
        faults.push_back(f);
        f.what = "version query fails";
        f.inject = [](Xp& xp) { xp.system.versionQueryFails = true; };
        f.versionFails = true;
        faults.push_back(f);
    }
    // Each key opened or created: access refused; every open of it fails.
    std::set<std::pair<RegKey, std::string>> keys;
    for (const auto& c : reg) {
        if (c.op == RegOp::Open || c.op == RegOp::Create) keys.insert({c.root, LowerText(c.path)});
    }
    for (const auto& k : keys) {
        Fault f;
        f.what = "access refused to " + k.second;
        f.inject = [k](Xp& xp) { xp.registry.RefuseAccess(k.first, k.second, 0xFFFFFFFFu); };
        for (std::size_t i = 0; i < reg.size(); ++i) {
            if (reg[i].op == RegOp::Open && reg[i].root == k.first && LowerText(reg[i].path) == k.second) {
                f.regHits.insert(regIndex[i]);
            }
        }
        faults.push_back(f);
    }
    // Each value read: 200 bytes in its place, too large for any read buffer.
    std::set<std::pair<RegKey, std::string>> done;
    for (const auto& c : reg) {
        if (c.op != RegOp::Query) continue;
        const std::string value = LowerText(c.path) + "|" + LowerText(c.name);
        if (!done.insert({c.root, value}).second) continue;
        Fault f;
        f.what = "200-byte value for " + c.path + " [" + c.name + "]";
        f.inject = [c](Xp& xp) {
            MemoryRegistry::Value old;
            const std::uint32_t type =
                xp.registry.Get(c.root, c.path, c.name, &old) ? old.type : kRegBinary;
            xp.registry.Put(c.root, c.path, c.name, type, std::vector<std::uint8_t>(200, 'x'));
        };
        for (std::size_t i = 0; i < reg.size(); ++i) {
            if (reg[i].op == RegOp::Query && reg[i].root == c.root &&
                LowerText(reg[i].path) + "|" + LowerText(reg[i].name) == value) {
                f.regHits.insert(regIndex[i]);
            }
        }
        faults.push_back(f);
    }
    // Each service opened: not installed.
    std::set<std::string> names;
    for (const auto& c : svc) {
        if (c.op == SvcOp::OpenService) names.insert(c.service);
    }
    for (const std::string& name : names) {
        Fault f;
        f.what = "service " + name + " not installed";
        f.inject = [name](Xp& xp) { xp.services.Uninstall(name); };
        for (std::size_t i = 0; i < svc.size(); ++i) {
            if (svc[i].op == SvcOp::OpenService && svc[i].service == name) f.svcHits.insert(svcIndex[i]);
        }
        faults.push_back(f);
    }
    return Probe{faults, reg.size() + svc.size()};
}

// Ids that do nothing for an operation, and so have no call to fail.
bool Idle(Action action, TweakId id) {
    if (id == 13 || FindCatalogEntry(id) == nullptr) return true;
    return action == Action::Restore && (id == 0 || id == 15 || id == 16);
}

// What must hold beyond the result for the few operations with an order or a
// side effect of their own.
void CheckSideEffects(Action action, TweakId id, const Fault& f, const Xp& xp) {
    EXPECT_TRUE(xp.prompts.shown.empty() || (action == Action::Restore && id == 14));
    if (action == Action::Restore && id == 14) {
        // The message belongs to the registration's key not opening, and only to that.
        EXPECT_EQ(f.Hit(RegOp::Open, 0) ? 1u : 0u, xp.prompts.shown.size());
    }
    if (action == Action::Restore && id == 27) {
        // The first failed deletion ends the restore; the values after it stay.
        const int first = f.FirstFailedDeletion(8);
        int k = 0;
        for (const auto& place : {std::make_pair(kCurrentUser, catalog::kOfficeKeyUser),
                                  std::make_pair(kUsers, catalog::kOfficeKeyDefault)}) {
            for (const char* value : catalog::kOfficeValues) {
                EXPECT_EQ(k >= first, xp.registry.Get(place.first, place.second, value, nullptr))
                    << "value " << k << " (" << value << ")";
                ++k;
            }
        }
    }
    if (action == Action::Apply && id == 15) {
        // The wait comes whether or not the removal could be started.
        EXPECT_EQ(std::vector<std::uint32_t>{10000}, xp.system.sleeps);
        EXPECT_EQ(UnlessFirstReadFails(f) ? 1u : 0u, xp.system.starts.size());
    }
    if (action == Action::Apply && id == 16) {
        EXPECT_EQ(f.versionFails ? 0u : 1u, xp.system.starts.size());
    }
}

struct Param {
    Action action;
    TweakId id;
};

void PrintTo(const Param& p, std::ostream* os) {
    static const char* const kNames[] = {"ApplyTweak", "QueryTweak", "RestoreTweak"};
    *os << kNames[static_cast<int>(p.action)] << "(" << p.id << ")";
}

std::string ParamName(const testing::TestParamInfo<Param>& info) {
    static const char* const kNames[] = {"Apply", "Query", "Restore"};
    const TweakId id = info.param.id;
    return std::string(kNames[static_cast<int>(info.param.action)]) +
           (id < 0 ? "Minus" + std::to_string(-id) : std::to_string(id));
}

std::vector<Param> AllParams() {
    std::vector<Param> params;
    for (Action a : {Action::Apply, Action::Query, Action::Restore}) {
        for (TweakId id = -1; id <= kLastTweak + 1; ++id) params.push_back(Param{a, id});
    }
    return params;
}

class FaultInjection : public testing::TestWithParam<Param> {};

TEST_P(FaultInjection, EveryFailureLeavesNoHandleAndTheRuledResult) {
    const Param p = GetParam();
    const Row* row = FindRow(p.action, p.id);
    ASSERT_NE(nullptr, row) << "no rule for this id";
    const Probe probe = FaultsFor(p.action, p.id, row->state);
    RecordProperty("faults", static_cast<int>(probe.faults.size()));
    // An id without an action must not touch the seams; every other one
    // (but the probes of id 16) must, or the loop below would test nothing.
    if (Idle(p.action, p.id)) {
        EXPECT_EQ(0u, probe.seamCalls);
    } else if (p.id != 16) {
        EXPECT_LT(0u, probe.seamCalls);
    }
    for (const Fault& f : probe.faults) {
        SCOPED_TRACE(f.what);
        Xp xp(row->state);
        f.inject(xp);
        const bool result = xp.Run(p.action, p.id);
        EXPECT_EQ(row->result(f), result);
        EXPECT_EQ(0, xp.registry.OpenHandles());
        EXPECT_EQ(0, xp.services.OpenHandles());
        CheckSideEffects(p.action, p.id, f, xp);
    }
}

INSTANTIATE_TEST_SUITE_P(AllIds, FaultInjection, testing::ValuesIn(AllParams()), ParamName);

}  // namespace
