#include "bench/counting_platform.h"

#include "bench/qpc_timer.h"

namespace bench {

namespace {

static_assert(CountingRegistry::kClose == static_cast<int>(ql::RegistryCall::Op::Close) &&
                  CountingRegistry::kOps == CountingRegistry::kClose + 1,
              "one tally per kind of registry call");
static_assert(CountingServices::kClose == static_cast<int>(ql::ServiceCall::Op::Close) &&
                  CountingServices::kOps == CountingServices::kClose + 1,
              "one tally per kind of service call");

void Add(CallTally& t, long long start) {
    t.ns += QpcNanoseconds(QpcNow() - start);
    ++t.calls;
}

template <typename T, int N>
int SumCalls(const T (&tally)[N]) {
    int n = 0;
    for (const T& t : tally) n += t.calls;
    return n;
}

template <typename T, int N>
double SumNs(const T (&tally)[N]) {
    double ns = 0.0;
    for (const T& t : tally) ns += t.ns;
    return ns;
}

}  // namespace

void CountingRegistry::Before(const ql::RegistryCall&) { m_start = QpcNow(); }
void CountingRegistry::After(const ql::RegistryCall& c) {
    Add(tally[static_cast<int>(c.op)], m_start);
}
int CountingRegistry::TotalCalls() const { return SumCalls(tally); }
double CountingRegistry::TotalNs() const { return SumNs(tally); }

void CountingServices::Before(const ql::ServiceCall&) { m_start = QpcNow(); }
void CountingServices::After(const ql::ServiceCall& c) {
    Add(tally[static_cast<int>(c.op)], m_start);
}
int CountingServices::TotalCalls() const { return SumCalls(tally); }
double CountingServices::TotalNs() const { return SumNs(tally); }

}  // namespace bench
