// Decorators over the registry and service seams that count every call and
// add up the time spent in them, so that the refresh benchmark can tell how
// many platform round trips one RefreshStatus makes and what share of its
// time they take.
#pragma once
#include <cstdint>

#include "bench/qpc_timer.h"
#include "tests/support/forwarding.h"

namespace bench {

struct CallTally {
    int calls = 0;
    double ns = 0.0;
};

// Hooks over a pass-through: each call counted under its kind, with
// the time from just before it to just after it. Both kinds of call end
// their list of operations with Close.
template <class Forwarding, class Call>
class Counting : public Forwarding {
public:
    static constexpr int kKinds = static_cast<int>(Call::Op::Close) + 1;
    using Forwarding::Forwarding;

    CallTally tally[kKinds];
    void Reset() {
        for (CallTally& t : tally) t = CallTally();
    }
    int TotalCalls() const {
        int n = 0;
        for (const CallTally& t : tally) n += t.calls;
        return n;
    }
    double TotalNs() const {
        double ns = 0.0;
        for (const CallTally& t : tally) ns += t.ns;
        return ns;
    }

protected:
    void Before(const Call&) override { m_start = QpcNow(); }
    void After(const Call& c) override {
        CallTally& t = tally[static_cast<int>(c.op)];
        t.ns += QpcNanoseconds(QpcNow() - m_start);
        ++t.calls;
    }

private:
    long long m_start = 0;
};

class CountingRegistry : public Counting<qltest::ForwardingRegistry, qltest::RegistryCall> {
public:
    // In the order of qltest::RegistryCall::Op.
    enum Op { kOpen, kCreate, kSet, kQuery, kEnum, kDeleteKey, kDeleteValue, kClose, kOps };
    static_assert(kOps == kKinds && kQuery == static_cast<int>(qltest::RegistryCall::Op::Query),
                  "one tally per kind of registry call");
    using Counting::Counting;
};

class CountingServices : public Counting<qltest::ForwardingServices, qltest::ServiceCall> {
public:
    // In the order of qltest::ServiceCall::Op.
    enum Op { kOpenManager, kOpenService, kStart, kControl, kQuery, kChange, kClose, kOps };
    static_assert(kOps == kKinds && kQuery == static_cast<int>(qltest::ServiceCall::Op::QueryConfig),
                  "one tally per kind of service call");
    using Counting::Counting;
};

}  // namespace bench
