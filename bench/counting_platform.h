// Decorators over the registry and service seams that count every call and
// add up the time spent in them, so that the refresh benchmark can tell how
// many platform round trips one RefreshStatus makes and what share of its
// time they take.
#pragma once
#include <cstdint>

#include "platform/forwarding.h"

namespace bench {

struct CallTally {
    int calls = 0;
    double ns = 0.0;
};

// Hooks over the forwarding decorators: each call counted under its kind,
// with the time from just before it to just after it.
class CountingRegistry : public ql::ForwardingRegistry {
public:
    // In the order of ql::RegistryCall::Op.
    enum Op { kOpen, kCreate, kSet, kQuery, kEnum, kDeleteKey, kDeleteValue, kClose, kOps };
    using ql::ForwardingRegistry::ForwardingRegistry;

    CallTally tally[kOps];
    void Reset() {
        for (CallTally& t : tally) t = CallTally();
    }
    int TotalCalls() const;
    double TotalNs() const;

protected:
    void Before(const ql::RegistryCall&) override;
    void After(const ql::RegistryCall& c) override;

private:
    long long m_start = 0;
};

class CountingServices : public ql::ForwardingServices {
public:
    // In the order of ql::ServiceCall::Op.
    enum Op { kOpenManager, kOpenService, kStart, kControl, kQuery, kChange, kClose, kOps };
    using ql::ForwardingServices::ForwardingServices;

    CallTally tally[kOps];
    void Reset() {
        for (CallTally& t : tally) t = CallTally();
    }
    int TotalCalls() const;
    double TotalNs() const;

protected:
    void Before(const ql::ServiceCall&) override;
    void After(const ql::ServiceCall& c) override;

private:
    long long m_start = 0;
};

}  // namespace bench
