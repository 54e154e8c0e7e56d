// The stand-ins' own test hooks: refusals, injected failures, handle counts.
#include <gtest/gtest.h>

#include "tests/support/forwarding.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_services.h"
#include "platform/owners.h"

#include <string>
#include <utility>
#include <vector>

using namespace ql;
using qltest::ForwardingRegistry;
using qltest::RegistryCall;

TEST(MemoryRegistry, RefusedKeyOpensOnlyWithTheAllowedAccess) {
    MemoryRegistry reg;
    reg.CreatePath(kLocalMachine, "SOFTWARE\\Locked");
    reg.RefuseAccess(kLocalMachine, "software\\locked", kKeySetValue | kKeyCreateSubKey);
    RegKey h = 0;
    EXPECT_EQ(kErrorAccessDenied, reg.OpenKey(kLocalMachine, "SOFTWARE\\Locked", kKeyAllAccess, &h));
    ASSERT_EQ(kErrorSuccess, reg.OpenKey(kLocalMachine, "SOFTWARE\\Locked", kKeyRead, &h));
    EXPECT_EQ(1, reg.OpenHandles());
    reg.CloseKey(h);
    EXPECT_EQ(0, reg.OpenHandles());
}

// A refusal stands for the key's own security, so it holds whatever rights
// the parent's handle has: no key is created below it, and the refused key
// itself does not open through a creation either.
TEST(MemoryRegistry, RefusedKeyRefusesCreationBelowItAndThroughIt) {
    MemoryRegistry reg;
    reg.CreatePath(kLocalMachine, "SOFTWARE\\Locked");
    reg.RefuseAccess(kLocalMachine, "SOFTWARE\\Locked", kKeyCreateSubKey);
    RegKey locked = 0, parent = 0, h = 0;
    ASSERT_EQ(kErrorSuccess, reg.OpenKey(kLocalMachine, "SOFTWARE\\Locked",
                                         kKeyAllAccess & ~kKeyCreateSubKey, &locked));
    EXPECT_EQ(kErrorAccessDenied, reg.CreateKey(locked, "Sub", kKeyCreateSubKey, &h));
    EXPECT_FALSE(reg.KeyExists(kLocalMachine, "SOFTWARE\\Locked\\Sub"));
    ASSERT_EQ(kErrorSuccess, reg.OpenKey(kLocalMachine, "SOFTWARE", kKeyRead, &parent));
    EXPECT_EQ(kErrorAccessDenied, reg.CreateKey(parent, "locked", kKeyCreateSubKey, &h));
    EXPECT_EQ(kErrorSuccess, reg.CreateKey(parent, "locked", kKeyRead, &h));
    reg.CloseKey(h);
    reg.CloseKey(parent);
    reg.CloseKey(locked);
    EXPECT_EQ(0, reg.OpenHandles());
}

TEST(MemoryRegistry, InjectedFailureHitsTheNthCallOnly) {
    MemoryRegistry reg;
    reg.CreatePath(kCurrentUser, "K");
    reg.FailCall(MemoryRegistry::Op::Open, 1, kErrorFileNotFound);
    RegKey a = 0, b = 0, c = 0;
    EXPECT_EQ(kErrorSuccess, reg.OpenKey(kCurrentUser, "K", kKeyRead, &a));
    EXPECT_EQ(kErrorFileNotFound, reg.OpenKey(kCurrentUser, "K", kKeyRead, &b));
    EXPECT_EQ(kErrorSuccess, reg.OpenKey(kCurrentUser, "K", kKeyRead, &c));
    reg.CloseKey(a);
    reg.CloseKey(c);
    EXPECT_EQ(0, reg.OpenHandles());
}

TEST(RegKeyHolder, EachKeyIsClosedExactlyOnceWhereverItWasMovedOrReopened) {
    MemoryRegistry reg;
    reg.CreatePath(kCurrentUser, "K\\Sub");
    {
        RegKeyHolder first(reg);
        ASSERT_EQ(kErrorSuccess, first.Open(kCurrentUser, "K", kKeyRead));
        ASSERT_EQ(kErrorSuccess, first.Open(kCurrentUser, "K", kKeyRead));  // the first one goes
        EXPECT_EQ(1, reg.OpenHandles());
        EXPECT_NE(kErrorSuccess, first.Open(kCurrentUser, "absent", kKeyRead));
        EXPECT_FALSE(first.IsOpen());
        EXPECT_EQ(0, reg.OpenHandles());

        ASSERT_EQ(kErrorSuccess, first.Open(kCurrentUser, "K", kKeyAllAccess));
        RegKeyHolder moved(std::move(first));
        EXPECT_FALSE(first.IsOpen());
        RegKeyHolder sub(reg);
        ASSERT_EQ(kErrorSuccess, sub.Create(moved.Get(), "Sub", kKeyCreateSubKey));
        EXPECT_EQ(2, reg.OpenHandles());
        moved = std::move(sub);  // the parent closes, the child lives on
        EXPECT_EQ(1, reg.OpenHandles());
        EXPECT_TRUE(moved.IsOpen());

        std::vector<RegKeyHolder> chain;
        for (int i = 0; i < 8; ++i) {  // growing moves the holders, never closes them
            chain.emplace_back(reg);
            ASSERT_EQ(kErrorSuccess, chain.back().Open(kCurrentUser, "K", kKeyRead));
        }
        EXPECT_EQ(9, reg.OpenHandles());
    }
    EXPECT_EQ(0, reg.OpenHandles());
    EXPECT_EQ(reg.Calls(MemoryRegistry::Op::Close), 12);
}

// The hooks see what goes in before the call and what came out after it;
// the caller gets the inner registry's answers unchanged.
class SizeWatch : public ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;
    std::vector<std::string> seen;

protected:
    void Before(const RegistryCall& c) override {
        if (c.op == RegistryCall::Op::Query) seen.push_back("in " + std::to_string(*c.dataSize));
    }
    void After(const RegistryCall& c) override {
        std::string line = "rc " + std::to_string(c.result);
        if (c.op == RegistryCall::Op::Query) line += " out " + std::to_string(*c.dataSize);
        if (c.op == RegistryCall::Op::Open) line += c.result == 0 && *c.out != 0 ? " key" : " none";
        seen.push_back(line);
    }
};

TEST(ForwardingRegistry, HooksSeeBothSidesOfEachCallAndTheCallerItsAnswers) {
    MemoryRegistry reg;
    reg.PutString(kCurrentUser, "K", "v", "longer than four");
    SizeWatch watch(reg);
    RegKey key = 0;
    EXPECT_EQ(kErrorFileNotFound, watch.OpenKey(kCurrentUser, "absent", kKeyRead, &key));
    ASSERT_EQ(kErrorSuccess, watch.OpenKey(kCurrentUser, "K", kKeyRead, &key));
    char data[4];
    std::uint32_t size = sizeof data;
    EXPECT_EQ(kErrorMoreData, watch.QueryValue(key, "v", nullptr, data, &size));
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(kErrorSuccess, watch.CloseKey(key));
    EXPECT_EQ(watch.seen, (std::vector<std::string>{"rc 2 none", "rc 0 key", "in 4", "rc 234 out 17",
                                                    "rc 0"}));
    EXPECT_EQ(0, reg.OpenHandles());
}

TEST(MemoryServices, ConfigurationLargerThanTheBufferIsRefused) {
    MemoryServices sc;
    sc.Install("Big", kServiceDemandStart).binaryPath = std::string(1100, 'x');
    ScHandle m = sc.OpenManager(nullptr, nullptr, kScManagerAllAccess);
    ScHandle s = sc.OpenNamedService(m, "big", kServiceAllAccess);
    ASSERT_NE(0u, s);
    alignas(ServiceConfig) unsigned char buf[1024];
    std::uint32_t needed = 0;
    EXPECT_FALSE(sc.QueryConfig(s, reinterpret_cast<ServiceConfig*>(buf), sizeof buf, &needed));
    EXPECT_GT(needed, 1024u);
    sc.CloseHandle(s);
    sc.CloseHandle(m);
    EXPECT_EQ(0, sc.OpenHandles());
}

TEST(MemoryServices, StartAndStopFollowTheRunningState) {
    MemoryServices sc;
    sc.Install("Svc", kServiceDisabled, true);
    ScHandle m = sc.OpenManager(nullptr, nullptr, kScManagerAllAccess);
    ScHandle s = sc.OpenNamedService(m, "Svc", kServiceAllAccess);
    ServiceStatus st{};
    EXPECT_TRUE(sc.ControlService(s, kServiceControlStop, &st));
    EXPECT_FALSE(sc.ControlService(s, kServiceControlStop, &st));  // not running any more
    EXPECT_FALSE(sc.StartNamed(s, 0, nullptr));                  // disabled
    sc.CloseHandle(s);
    sc.CloseHandle(m);
}

// A refusal stands for missing administrator rights or a service's own
// security: both leave ERROR_ACCESS_DENIED. An injected failure leaves the
// code it was given.
TEST(MemoryServices, RefusalsAndInjectedFailuresLeaveTheirCode) {
    MemoryServices sc;
    sc.Install("Locked", kServiceDemandStart).refuseOpen = true;
    sc.Install("Svc", kServiceDemandStart);
    const ScHandle m = sc.OpenManager(nullptr, nullptr, kScManagerAllAccess);
    ASSERT_NE(0u, m);
    EXPECT_EQ(0u, sc.OpenNamedService(m, "Locked", kServiceAllAccess));
    EXPECT_EQ(kErrorAccessDenied, sc.LastError());
    sc.FailCall(MemoryServices::Op::OpenService, 0, kErrorServiceDoesNotExist);
    EXPECT_EQ(0u, sc.OpenNamedService(m, "Svc", kServiceAllAccess));
    EXPECT_EQ(kErrorServiceDoesNotExist, sc.LastError());
    sc.RefuseManager(true);
    EXPECT_EQ(0u, sc.OpenManager(nullptr, nullptr, kScManagerAllAccess));
    EXPECT_EQ(kErrorAccessDenied, sc.LastError());
    sc.CloseHandle(m);
    EXPECT_EQ(0, sc.OpenHandles());
}
