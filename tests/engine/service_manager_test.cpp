// CServiceManager: natively against the in-memory platform, every path and
// every call it makes; in the Windows build also against Wine's real service
// control manager with the tests' own service.
#include "engine/service_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/memory/memory_platform.h"
#include "tests/support/service_spy.h"

#ifdef _WIN32
#include "platform/win32/win32_platform.h"
#include "tests/support/service_fixture.h"
#endif

using namespace ql;
using qltest::ServiceSpy;
using Strings = std::vector<std::string>;

namespace {

// One of the four operations, with its result widened so that a table can
// hold them all.
struct Operation {
    const char* label;
    std::function<std::uint32_t(CServiceManager&, const char*)> run;
    std::uint32_t failure;
    const char* platformCall;  // the call that does the work, as the spy writes it
};

const std::vector<Operation>& Operations() {
    static const std::vector<Operation> ops = {
        {"start",
         [](CServiceManager& m, const char* n) { return std::uint32_t{m.StartNamedService(n)}; }, 0,
         "start"},
        {"stop",
         [](CServiceManager& m, const char* n) { return std::uint32_t{m.StopNamedService(n)}; }, 0,
         "control"},
        {"set",
         [](CServiceManager& m, const char* n) {
             return std::uint32_t{m.SetStartType(StartType::Disabled, n)};
         },
         0, "query"},
        {"get",
         [](CServiceManager& m, const char* n) {
             return static_cast<std::uint32_t>(m.GetStartType(n));
         },
         static_cast<std::uint32_t>(StartType::Unknown), "query"},
    };
    return ops;
}

// The in-memory platform with a spy between CServiceManager and the
// in-memory manager.
class ServiceManagerTest : public ::testing::Test {
protected:
    MemoryPlatform mp;
    MemoryServices& services = mp.services;
    ServiceSpy spy{mp.services};
    ScopedPlatform scope{Platform{&mp.registry, &spy, &mp.system, &mp.prompts}};
    CServiceManager sm;

    MemoryServices::Service& InstallDistinct(const std::string& name, std::uint32_t startType,
                                             bool running = false) {
        MemoryServices::Service& s = services.Install(name, startType, running);
        s.serviceType = 0x110;  // own process, interacts with the desktop
        s.errorControl = 2;
        s.binaryPath = "C:\\Program Files\\Tool\\tool.exe -service";
        s.loadOrderGroup = "ToolGroup";
        s.dependencies = std::string("RpcSs\0Tcpip", 11);
        s.startName = ".\\tooluser";
        s.displayName = "Tool Service";
        return s;
    }

    // Runs one operation and checks that it left no handle open.
    std::uint32_t Run(const Operation& op, const char* name) {
        const std::uint32_t r = op.run(sm, name);
        EXPECT_EQ(0, services.OpenHandles()) << op.label;
        EXPECT_EQ(0, spy.OpenHandles()) << op.label;
        return r;
    }
};

}  // namespace

TEST_F(ServiceManagerTest, ConstructionAndDestructionDoNoWork) {
    { CServiceManager local; }
    EXPECT_TRUE(spy.calls.empty());
}

TEST_F(ServiceManagerTest, RefusedManagerFailsEveryOperationAndTouchesNoService) {
    services.Install("W32Time", kServiceDemandStart, true);
    services.RefuseManager(true);
    const std::string before = services.Dump();
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.label);
        spy.Clear();
        EXPECT_EQ(op.failure, Run(op, "W32Time"));
        EXPECT_EQ(Strings({"manager"}), spy.calls);
    }
    EXPECT_EQ(before, services.Dump());
}

TEST_F(ServiceManagerTest, MissingOrRefusedServiceFailsEveryOperationAndClosesTheManager) {
    services.Install("Locked", kServiceDemandStart).refuseOpen = true;
    for (const char* name : {"ERSvc", "Locked"}) {
        for (const Operation& op : Operations()) {
            SCOPED_TRACE(std::string(op.label) + " " + name);
            spy.Clear();
            EXPECT_EQ(op.failure, Run(op, name));
            EXPECT_EQ(Strings({"manager", std::string("open ") + name, "close manager"}),
                      spy.calls);
        }
    }
    EXPECT_EQ(kServiceDemandStart, services.Find("Locked")->startType);
}

TEST_F(ServiceManagerTest, EveryOperationOpensLocallyWithAllAccessAndClosesServiceThenManager) {
    InstallDistinct("Schedule", kServiceDemandStart, true);
    for (const Operation& op : Operations()) {
        SCOPED_TRACE(op.label);
        spy.Clear();
        Run(op, "Schedule");
        ASSERT_GE(spy.calls.size(), 5u);
        EXPECT_EQ("manager", spy.calls[0]);
        EXPECT_EQ("open Schedule", spy.calls[1]);
        EXPECT_EQ(0u, spy.calls[2].rfind(op.platformCall, 0)) << spy.calls[2];
        EXPECT_EQ(Strings({"close Schedule", "close manager"}),
                  Strings(spy.calls.end() - 2, spy.calls.end()));
        EXPECT_EQ(std::vector<std::uint32_t>({kScManagerAllAccess}), spy.managerAccess);
        EXPECT_EQ(std::vector<std::uint32_t>({kServiceAllAccess}), spy.serviceAccess);
    }
}

TEST_F(ServiceManagerTest, CallsForEachOperationInOrder) {
    struct Case {
        const char* label;
        Strings calls;
    };
    const Case cases[] = {
        {"start",
         {"manager", "open upnphost", "start upnphost", "close upnphost", "close manager"}},
        {"stop",
         {"manager", "open upnphost", "control upnphost 1", "close upnphost", "close manager"}},
        {"set",
         {"manager", "open upnphost", "query upnphost 1024", "change upnphost 4", "close upnphost",
          "close manager"}},
        {"get",
         {"manager", "open upnphost", "query upnphost 1024", "close upnphost", "close manager"}},
    };
    const auto& ops = Operations();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(ops[i].label);
        services.Install("upnphost", kServiceDemandStart, i == 1);  // stop needs it running
        spy.Clear();
        Run(ops[i], "upnphost");
        EXPECT_EQ(cases[i].calls, spy.calls);
    }
}

TEST_F(ServiceManagerTest, GetStartTypeReturnsTheStoredStartType) {
    for (std::uint32_t startType = kServiceBootStart; startType <= kServiceDisabled; ++startType) {
        SCOPED_TRACE(startType);
        services.Install("W32Time", startType);
        EXPECT_EQ(static_cast<StartType>(startType), sm.GetStartType("W32Time"));
        EXPECT_EQ(0, services.OpenHandles());
    }
}

TEST_F(ServiceManagerTest, ConfigurationTooBigForTheBufferReadsAsUnknownAndIsNotChanged) {
    InstallDistinct("wuauserv", kServiceDemandStart).binaryPath = std::string(1100, 'x');
    const std::string before = services.Dump();
    EXPECT_EQ(StartType::Unknown, sm.GetStartType("wuauserv"));
    EXPECT_EQ(0, services.OpenHandles());
    spy.Clear();
    EXPECT_FALSE(sm.SetStartType(StartType::Disabled, "wuauserv"));
    EXPECT_EQ(0, services.OpenHandles());
    EXPECT_TRUE(spy.changes.empty());
    EXPECT_EQ(before, services.Dump());
}

TEST_F(ServiceManagerTest, ConfigurationThatJustFitsIsRead) {
    // The record and its strings fill the 1024 bytes exactly.
    MemoryServices::Service& s = InstallDistinct("wuauserv", kServiceDemandStart);
    std::uint32_t needed = 0;
    const ScHandle m = services.OpenManager(nullptr, nullptr, kScManagerAllAccess);
    const ScHandle h = services.OpenNamedService(m, "wuauserv", kServiceAllAccess);
    services.QueryConfig(h, nullptr, 0, &needed);
    services.CloseHandle(h);
    services.CloseHandle(m);
    ASSERT_LT(needed, 1024u);
    s.binaryPath += std::string(1024 - needed, 'y');
    EXPECT_EQ(StartType::Demand, sm.GetStartType("wuauserv"));
    EXPECT_TRUE(sm.SetStartType(StartType::Disabled, "wuauserv"));
    EXPECT_EQ(kServiceDisabled, s.startType);
    s.binaryPath += "z";
    EXPECT_EQ(StartType::Unknown, sm.GetStartType("wuauserv"));
}

TEST_F(ServiceManagerTest, FailedReadMeansUnknownAndNoChange) {
    InstallDistinct("W32Time", kServiceAutoStart);
    services.FailCall(MemoryServices::Op::Query, 0);
    EXPECT_EQ(StartType::Unknown, sm.GetStartType("W32Time"));
    services.FailCall(MemoryServices::Op::Query, 0);
    EXPECT_FALSE(sm.SetStartType(StartType::Disabled, "W32Time"));
    EXPECT_TRUE(spy.changes.empty());
    EXPECT_EQ(kServiceAutoStart, services.Find("W32Time")->startType);
    EXPECT_EQ(0, services.OpenHandles());
}

TEST_F(ServiceManagerTest, RefusedChangeIsReportedAndClosesBothHandles) {
    InstallDistinct("W32Time", kServiceAutoStart);
    services.FailCall(MemoryServices::Op::Change, 0);
    EXPECT_FALSE(sm.SetStartType(StartType::Disabled, "W32Time"));
    EXPECT_EQ(kServiceAutoStart, services.Find("W32Time")->startType);
    EXPECT_EQ(0, services.OpenHandles());
}

TEST_F(ServiceManagerTest, SetStartTypePassesEveryOtherFieldBackExplicitly) {
    struct Case {
        std::uint32_t from, to;
    };
    for (const Case& c :
         {Case{kServiceDemandStart, kServiceDisabled}, Case{kServiceDisabled, kServiceAutoStart},
          Case{kServiceAutoStart, kServiceDisabled}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        MemoryServices::Service before = InstallDistinct("ERSvc", c.from, true);
        spy.Clear();
        EXPECT_TRUE(sm.SetStartType(static_cast<StartType>(c.to), "ERSvc"));
        EXPECT_EQ(0, services.OpenHandles());

        ASSERT_EQ(1u, spy.changes.size());
        const ServiceSpy::Change& ch = spy.changes[0];
        EXPECT_EQ(c.to, ch.startType);
        EXPECT_EQ(before.serviceType, ch.serviceType);
        EXPECT_NE(kServiceNoChange, ch.serviceType);
        EXPECT_EQ(before.errorControl, ch.errorControl);
        EXPECT_NE(kServiceNoChange, ch.errorControl);
        EXPECT_EQ(before.binaryPath, ch.binaryPath);
        EXPECT_EQ(before.loadOrderGroup, ch.loadOrderGroup);
        EXPECT_EQ(before.dependencies, ch.dependencies);
        EXPECT_EQ(before.startName, ch.startName);
        EXPECT_EQ(before.displayName, ch.displayName);
        EXPECT_FALSE(ch.tagIdGiven);
        EXPECT_FALSE(ch.passwordGiven);

        const MemoryServices::Service& after = *services.Find("ERSvc");
        MemoryServices::Service expected = before;
        expected.startType = c.to;
        EXPECT_EQ(expected.serviceType, after.serviceType);
        EXPECT_EQ(expected.startType, after.startType);
        EXPECT_EQ(expected.errorControl, after.errorControl);
        EXPECT_EQ(expected.binaryPath, after.binaryPath);
        EXPECT_EQ(expected.loadOrderGroup, after.loadOrderGroup);
        EXPECT_EQ(expected.tagId, after.tagId);
        EXPECT_EQ(expected.dependencies, after.dependencies);
        EXPECT_EQ(expected.startName, after.startName);
        EXPECT_EQ(expected.displayName, after.displayName);
        EXPECT_TRUE(after.running);  // changing the start type stops nothing
    }
}

TEST_F(ServiceManagerTest, SetStartTypeKeepsEmptyFieldsEmpty) {
    MemoryServices::Service& s = services.Install("Schedule", kServiceAutoStart);
    s.loadOrderGroup.clear();
    s.dependencies.clear();
    s.displayName.clear();
    EXPECT_TRUE(sm.SetStartType(StartType::Disabled, "Schedule"));
    ASSERT_EQ(1u, spy.changes.size());
    EXPECT_EQ(std::string(), spy.changes[0].loadOrderGroup);
    EXPECT_EQ(std::string(), spy.changes[0].dependencies);
    EXPECT_EQ(std::string(), spy.changes[0].displayName);
    EXPECT_TRUE(s.loadOrderGroup.empty());
    EXPECT_TRUE(s.dependencies.empty());
    EXPECT_EQ(kServiceDisabled, s.startType);
}

TEST_F(ServiceManagerTest, StartRequestsAStoppedServiceWithoutArgumentsAndIsRefusedOtherwise) {
    struct Case {
        std::uint32_t startType;
        bool running;
        bool result;
    };
    for (const Case& c :
         {Case{kServiceDemandStart, false, true}, Case{kServiceAutoStart, false, true},
          Case{kServiceAutoStart, true, false}, Case{kServiceDisabled, false, false}}) {
        SCOPED_TRACE(std::to_string(c.startType) + (c.running ? " running" : " stopped"));
        services.Install("wuauserv", c.startType, c.running);
        spy.Clear();
        EXPECT_EQ(c.result, sm.StartNamedService("wuauserv"));
        EXPECT_EQ(c.result || c.running, services.Find("wuauserv")->running);
        ASSERT_EQ(1u, spy.starts.size());
        EXPECT_EQ(0u, spy.starts[0].argc);
        EXPECT_FALSE(spy.starts[0].argvGiven);
        EXPECT_EQ(c.startType, services.Find("wuauserv")->startType);
    }
}

TEST_F(ServiceManagerTest, StopSendsTheStopControlToARunningServiceAndIsRefusedByAStoppedOne) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        services.Install("Schedule", kServiceDisabled, running);
        spy.Clear();
        EXPECT_EQ(running, sm.StopNamedService("Schedule"));
        EXPECT_FALSE(services.Find("Schedule")->running);
        EXPECT_EQ("control Schedule 1", spy.calls.at(2));  // with a status record
        EXPECT_EQ(kServiceDisabled, services.Find("Schedule")->startType);
    }
}

// The engine's two sequences: disable then stop, automatic then start.
TEST_F(ServiceManagerTest, ApplyAndRestoreSequencesOnEitherRunningState) {
    for (bool running : {true, false}) {
        SCOPED_TRACE(running ? "running" : "stopped");
        services.Install("ERSvc", kServiceAutoStart, running);
        EXPECT_TRUE(sm.SetStartType(StartType::Disabled, "ERSvc"));
        EXPECT_EQ(running, sm.StopNamedService("ERSvc"));
        EXPECT_EQ(StartType::Disabled, sm.GetStartType("ERSvc"));
        EXPECT_FALSE(services.Find("ERSvc")->running);

        services.Find("ERSvc")->running = running;
        EXPECT_TRUE(sm.SetStartType(StartType::Auto, "ERSvc"));
        EXPECT_EQ(!running, sm.StartNamedService("ERSvc"));
        EXPECT_EQ(StartType::Auto, sm.GetStartType("ERSvc"));
        EXPECT_TRUE(services.Find("ERSvc")->running);
        EXPECT_EQ(0, services.OpenHandles());
    }
}

TEST_F(ServiceManagerTest, FailedClosesDoNotChangeResults) {
    services.Install("W32Time", kServiceDisabled);
    services.FailCall(MemoryServices::Op::Close, 0);
    services.FailCall(MemoryServices::Op::Close, 0);
    EXPECT_EQ(StartType::Disabled, sm.GetStartType("W32Time"));
    EXPECT_EQ(0, services.OpenHandles());
}

TEST_F(ServiceManagerTest, ManyOperationsInARowLeaveNoHandlesOpen) {
    services.Install("W32Time", kServiceDemandStart);
    services.Install("Locked", kServiceDemandStart).refuseOpen = true;
    services.Install("Big", kServiceDemandStart).binaryPath = std::string(2000, 'b');
    const char* names[] = {"W32Time", "Locked", "Big", "ERSvc"};
    for (int i = 0; i < 200; ++i) {
        const Operation& op = Operations()[i % Operations().size()];
        if (i % 50 == 49) services.RefuseManager(true);
        if (i % 7 == 0) services.FailCall(MemoryServices::Op::Start, 0);
        Run(op, names[(i / 4) % 4]);
        services.RefuseManager(false);
    }
    EXPECT_EQ(0, services.OpenHandles());
    EXPECT_EQ(0, spy.OpenHandles());
}

#ifdef _WIN32
// Against Wine's real service control manager, with the tests' own service
// installed under a unique name for each test.
namespace {

using qltest::ServiceFields;
using qltest::TestService;

class ServiceManagerWineTest : public ::testing::Test {
protected:
    ScopedPlatform scope{Win32Platform()};
    CServiceManager sm;
};

}  // namespace

TEST_F(ServiceManagerWineTest, DisableAndStopARunningService) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Run());
    EXPECT_TRUE(sm.SetStartType(StartType::Disabled, svc.Name().c_str()));
    EXPECT_TRUE(svc.IsRunning());  // the change alone stops nothing
    EXPECT_TRUE(sm.StopNamedService(svc.Name().c_str()));
    EXPECT_TRUE(svc.WaitStopped());
    EXPECT_EQ(StartType::Disabled, sm.GetStartType(svc.Name().c_str()));
}

TEST_F(ServiceManagerWineTest, DisableAStoppedServiceAndTheStopIsRefused) {
    TestService svc(kServiceAutoStart);
    ASSERT_TRUE(svc.Installed());
    EXPECT_TRUE(sm.SetStartType(StartType::Disabled, svc.Name().c_str()));
    EXPECT_FALSE(sm.StopNamedService(svc.Name().c_str()));
    EXPECT_EQ(kServiceDisabled, svc.Fields().startType);
}

TEST_F(ServiceManagerWineTest, MakeADisabledServiceAutomaticAndStartIt) {
    TestService svc(kServiceDisabled);
    ASSERT_TRUE(svc.Installed());
    EXPECT_FALSE(sm.StartNamedService(svc.Name().c_str()));  // still disabled
    EXPECT_TRUE(sm.SetStartType(StartType::Auto, svc.Name().c_str()));
    EXPECT_FALSE(svc.IsRunning());  // the change alone starts nothing
    EXPECT_TRUE(sm.StartNamedService(svc.Name().c_str()));
    EXPECT_TRUE(svc.WaitRunning());
    EXPECT_EQ(StartType::Auto, sm.GetStartType(svc.Name().c_str()));
}

TEST_F(ServiceManagerWineTest, MakeARunningServiceAutomaticAndTheStartIsRefused) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Run());
    EXPECT_TRUE(sm.SetStartType(StartType::Auto, svc.Name().c_str()));
    EXPECT_FALSE(sm.StartNamedService(svc.Name().c_str()));
    EXPECT_TRUE(svc.IsRunning());
    EXPECT_EQ(StartType::Auto, sm.GetStartType(svc.Name().c_str()));
}

TEST_F(ServiceManagerWineTest, StartTypeOfMissingOnDemandAndDisabledButRunningServices) {
    EXPECT_EQ(StartType::Unknown, sm.GetStartType(qltest::MissingServiceName().c_str()));
    EXPECT_FALSE(sm.SetStartType(StartType::Disabled, qltest::MissingServiceName().c_str()));
    EXPECT_FALSE(sm.StartNamedService(qltest::MissingServiceName().c_str()));
    EXPECT_FALSE(sm.StopNamedService(qltest::MissingServiceName().c_str()));

    TestService onDemand(kServiceDemandStart);
    ASSERT_TRUE(onDemand.Installed());
    EXPECT_EQ(StartType::Demand, sm.GetStartType(onDemand.Name().c_str()));

    TestService disabled(kServiceDemandStart);
    ASSERT_TRUE(disabled.Run());
    ASSERT_TRUE(disabled.SetStartType(kServiceDisabled));
    EXPECT_EQ(StartType::Disabled, sm.GetStartType(disabled.Name().c_str()));
    EXPECT_TRUE(disabled.IsRunning());
}

TEST_F(ServiceManagerWineTest, ConfigurationTooBigForTheBufferReadsAsUnknownAndIsNotChanged) {
    TestService svc(kServiceDemandStart, 1100);
    ASSERT_TRUE(svc.Installed());
    const ServiceFields before = svc.Fields();
    EXPECT_EQ(StartType::Unknown, sm.GetStartType(svc.Name().c_str()));
    EXPECT_FALSE(sm.SetStartType(StartType::Disabled, svc.Name().c_str()));
    EXPECT_EQ(before, svc.Fields());
}

TEST_F(ServiceManagerWineTest, SetStartTypeKeepsEveryOtherFieldOfTheConfiguration) {
    struct Case {
        std::uint32_t from, to;
    };
    for (const Case& c :
         {Case{kServiceDemandStart, kServiceDisabled}, Case{kServiceDisabled, kServiceAutoStart},
          Case{kServiceAutoStart, kServiceDisabled}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        TestService svc(c.from);
        ASSERT_TRUE(svc.Installed());
        ServiceFields expected = svc.Fields();
        ASSERT_EQ(c.from, expected.startType);
        // Wine reports no dependency list (see the service contract test), so
        // there the list cannot show whether it survived.
        EXPECT_TRUE(sm.SetStartType(static_cast<StartType>(c.to), svc.Name().c_str()));
        expected.startType = c.to;
        EXPECT_EQ(expected, svc.Fields());
    }
}

TEST_F(ServiceManagerWineTest, ManyOperationsInARowLeaveNoHandlesOpen) {
    ServiceSpy spy(*Win32Platform().services);
    Platform counted = Win32Platform();
    counted.services = &spy;
    ScopedPlatform countedScope(counted);
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    const std::string missing = qltest::MissingServiceName();
    for (int i = 0; i < 10; ++i) {
        for (const Operation& op : Operations()) {
            op.run(sm, svc.Name().c_str());
            op.run(sm, missing.c_str());
            EXPECT_EQ(0, spy.OpenHandles()) << op.label;
        }
    }
}
#endif
