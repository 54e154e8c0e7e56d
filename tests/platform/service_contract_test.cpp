// What the program relies on the service control manager to do, checked
// against the in-memory stand-in (native build) and Wine's real manager with
// the tests' own service installed (Windows build). The seam never waits for
// a state change; where a test needs the new state, the fixture polls for it.
#include <gtest/gtest.h>

#include <string>

#include "platform/owners.h"
#include "tests/support/service_fixture.h"

using namespace ql;
using qltest::ContractServices;
using qltest::ServiceFields;
using qltest::TestService;

namespace {

constexpr std::uint32_t kConfigBufferSize = 1024;

union ConfigBuffer {
    ServiceConfig record;
    unsigned char bytes[kConfigBufferSize];
};

// The manager and one service, opened as the program opens them.
struct Opened {
    explicit Opened(const std::string& name)
        : manager(sc, sc.OpenManager(nullptr, nullptr, kScManagerAllAccess)),
          service(sc, manager ? sc.OpenNamedService(manager.Get(), name.c_str(), kServiceAllAccess)
                              : 0) {}
    IServiceControl& sc = ContractServices();
    ScHandleHolder manager;
    ScHandleHolder service;
};

bool Query(Opened& o, ConfigBuffer& buffer, std::uint32_t size = kConfigBufferSize,
           std::uint32_t* needed = nullptr) {
    std::uint32_t n = 0;
    return o.sc.QueryConfig(o.service.Get(), &buffer.record, size, needed ? needed : &n);
}

bool Start(Opened& o) { return o.sc.StartNamed(o.service.Get(), 0, nullptr); }

bool Stop(Opened& o) {
    ServiceStatus status{};
    return o.sc.ControlService(o.service.Get(), kServiceControlStop, &status);
}

// ChangeConfig as the program calls it: the new start type, and every other
// field passed back as it was read.
bool ChangeExplicitly(Opened& o, std::uint32_t startType) {
    ConfigBuffer buffer;
    if (!Query(o, buffer)) return false;
    const ServiceConfig& c = buffer.record;
    return o.sc.ChangeConfig(o.service.Get(), c.dwServiceType, startType, c.dwErrorControl,
                             c.lpBinaryPathName, c.lpLoadOrderGroup, nullptr, c.lpDependencies,
                             c.lpServiceStartName, nullptr, c.lpDisplayName);
}

bool ChangeStartTypeOnly(Opened& o, std::uint32_t startType) {
    return o.sc.ChangeConfig(o.service.Get(), kServiceNoChange, startType, kServiceNoChange,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

}  // namespace

TEST(ServiceContract, ManagerOpensAndClosesWithAllAccess) {
    IServiceControl& sc = ContractServices();
    const ScHandle manager = sc.OpenManager(nullptr, nullptr, kScManagerAllAccess);
    ASSERT_NE(0u, manager);
    EXPECT_TRUE(sc.CloseHandle(manager));
}

TEST(ServiceContract, OpeningAMissingServiceFails) {
    Opened o(qltest::MissingServiceName());
    ASSERT_TRUE(o.manager);
    EXPECT_FALSE(o.service);
}

TEST(ServiceContract, ServiceKeyNamesAreCaseInsensitive) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    Opened o(Upper(svc.Name()));
    EXPECT_TRUE(o.service);
}

TEST(ServiceContract, QueryWithTheFullBufferReturnsTheInstalledConfiguration) {
    for (std::uint32_t startType : {kServiceAutoStart, kServiceDemandStart, kServiceDisabled}) {
        SCOPED_TRACE(startType);
        TestService svc(startType);
        ASSERT_TRUE(svc.Installed());
        Opened o(svc.Name());
        ASSERT_TRUE(o.service);
        ConfigBuffer buffer;
        std::uint32_t needed = 0;
        ASSERT_TRUE(Query(o, buffer, kConfigBufferSize, &needed));
        const ServiceFields read = qltest::FieldsOf(buffer.record);
        EXPECT_EQ(startType, read.startType);
        EXPECT_EQ(0x10u, read.serviceType);  // own process
        EXPECT_EQ(qltest::kTestServiceErrorControl, read.errorControl);
        EXPECT_EQ(qltest::kTestServiceGroup, read.loadOrderGroup);
        // Wine's manager keeps the dependency list it was given but never
        // reports it: the record's list is always empty there. Passing that
        // empty list back to ChangeConfig (as the program does) then drops
        // the stored list; on Windows the list reads back and survives.
        if (qltest::RunningUnderWine()) {
            EXPECT_TRUE(read.dependencies.empty());
        } else {
            EXPECT_EQ(qltest::kTestServiceDependencies, read.dependencies);
        }
        EXPECT_EQ("LocalSystem", read.startName);
        EXPECT_EQ("Quietlynx test service " + svc.Name(), read.displayName);
        EXPECT_EQ(svc.Fields(), read);
    }
}

TEST(ServiceContract, QueryWithABufferTooSmallForTheStringsFails) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    ConfigBuffer buffer;
    std::uint32_t needed = 0;
    EXPECT_FALSE(Query(o, buffer, sizeof(ServiceConfig), &needed));
    EXPECT_GT(needed, sizeof(ServiceConfig));
}

TEST(ServiceContract, ConfigurationLargerThanTheBufferFails) {
    TestService svc(kServiceDemandStart, 1100);
    ASSERT_TRUE(svc.Installed());
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    ConfigBuffer buffer;
    std::uint32_t needed = 0;
    EXPECT_FALSE(Query(o, buffer, kConfigBufferSize, &needed));
    // The same code as for a buffer too small for the strings.
    EXPECT_EQ(ql::kErrorInsufficientBuffer, qltest::LastServiceError());
    EXPECT_GT(needed, kConfigBufferSize);
}

TEST(ServiceContract, ChangeWithEveryFieldPassedBackKeepsEveryOtherField) {
    struct Case {
        std::uint32_t from, to;
    };
    for (const Case& c :
         {Case{kServiceDemandStart, kServiceDisabled}, Case{kServiceDisabled, kServiceAutoStart},
          Case{kServiceAutoStart, kServiceDemandStart}}) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        TestService svc(c.from);
        ASSERT_TRUE(svc.Installed());
        ServiceFields expected = svc.Fields();
        Opened o(svc.Name());
        ASSERT_TRUE(o.service);
        EXPECT_TRUE(ChangeExplicitly(o, c.to));
        expected.startType = c.to;
        EXPECT_EQ(expected, svc.Fields());
    }
}

TEST(ServiceContract, ChangeOfTheStartTypeAloneKeepsEveryOtherField) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    ServiceFields expected = svc.Fields();
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    EXPECT_TRUE(ChangeStartTypeOnly(o, kServiceDisabled));
    expected.startType = kServiceDisabled;
    EXPECT_EQ(expected, svc.Fields());
}

TEST(ServiceContract, ChangeToAStartTypeAServiceCannotHaveFailsAndChangesNothing) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    const ServiceFields before = svc.Fields();
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    // Boot and system start are for drivers only; 5 is no start type at all.
    for (std::uint32_t startType : {kServiceBootStart, kServiceSystemStart, 5u}) {
        SCOPED_TRACE(startType);
        EXPECT_FALSE(ChangeStartTypeOnly(o, startType));
        EXPECT_FALSE(ChangeExplicitly(o, startType));
        EXPECT_EQ(before, svc.Fields());
    }
}

TEST(ServiceContract, StartOfAStoppedServiceSucceedsAndOfARunningOneFails) {
    for (std::uint32_t startType : {kServiceDemandStart, kServiceAutoStart}) {
        SCOPED_TRACE(startType);
        TestService svc(startType);
        ASSERT_TRUE(svc.Installed());
        ASSERT_FALSE(svc.IsRunning());
        Opened o(svc.Name());
        ASSERT_TRUE(o.service);
        EXPECT_TRUE(Start(o));
        ASSERT_TRUE(svc.WaitRunning());
        EXPECT_FALSE(Start(o));
        EXPECT_TRUE(svc.IsRunning());
    }
}

TEST(ServiceContract, StopOfARunningServiceSucceedsAndOfAStoppedOneFails) {
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    EXPECT_FALSE(Stop(o));  // never started
    ASSERT_TRUE(svc.Run());
    EXPECT_TRUE(Stop(o));
    ASSERT_TRUE(svc.WaitStopped());
    EXPECT_FALSE(Stop(o));
}

TEST(ServiceContract, StartOfADisabledServiceFails) {
    TestService svc(kServiceDisabled);
    ASSERT_TRUE(svc.Installed());
    Opened o(svc.Name());
    ASSERT_TRUE(o.service);
    EXPECT_FALSE(Start(o));
    EXPECT_FALSE(svc.IsRunning());
}

TEST(ServiceContract, ChangingTheStartTypeNeitherStartsNorStops) {
    TestService running(kServiceDemandStart);
    TestService stopped(kServiceDemandStart);
    ASSERT_TRUE(running.Installed());
    ASSERT_TRUE(stopped.Installed());
    ASSERT_TRUE(running.Run());
    Opened r(running.Name());
    Opened s(stopped.Name());
    ASSERT_TRUE(r.service);
    ASSERT_TRUE(s.service);
    EXPECT_TRUE(ChangeExplicitly(r, kServiceDisabled));
    EXPECT_TRUE(ChangeExplicitly(s, kServiceAutoStart));
    EXPECT_TRUE(running.IsRunning());
    EXPECT_FALSE(stopped.IsRunning());
    // A disabled service that still runs takes the stop control.
    EXPECT_TRUE(Stop(r));
    EXPECT_TRUE(running.WaitStopped());
    EXPECT_FALSE(Start(r));
}

namespace {

// One test service in the state a failure needs, with the manager and the
// service opened as the program opens them, a service handle with the
// right to read its status only, and a manager and a service handle already
// closed (closed last, so that no later handle takes over their numbers).
struct Situation {
    Situation(std::uint32_t startType, bool running) : svc(startType), o(svc.Name()) {
        ready = svc.Installed() && o.service && (!running || svc.Run());
        IServiceControl& sc = o.sc;
        statusOnly = sc.OpenNamedService(o.manager.Get(), svc.Name().c_str(), kServiceQueryStatus);
        closedService = sc.OpenNamedService(o.manager.Get(), svc.Name().c_str(), kServiceAllAccess);
        closedManager = sc.OpenManager(nullptr, nullptr, kScManagerAllAccess);
        ready = ready && statusOnly && closedService && closedManager &&
                sc.CloseHandle(closedService) && sc.CloseHandle(closedManager);
    }
    ~Situation() {
        if (statusOnly) o.sc.CloseHandle(statusOnly);
        if (taken) o.sc.CloseHandle(taken);
    }
    TestService svc;
    Opened o;
    ScHandle statusOnly = 0;
    ScHandle closedService = 0;
    ScHandle closedManager = 0;
    ScHandle taken = 0;  // a handle that a call which ought to fail opened after all
    bool ready = false;
};

struct ServiceFailure {
    const char* what;
    std::uint32_t startType;
    bool running;
    bool (*call)(Situation&);
    long code;
};

bool OpenNamed(Situation& s, ScHandle manager, const std::string& name) {
    s.taken = s.o.sc.OpenNamedService(manager, name.c_str(), kServiceAllAccess);
    return s.taken != 0;
}

bool QueryInto(Situation& s, ScHandle service, std::uint32_t size) {
    ConfigBuffer buffer;
    std::uint32_t needed = 0;
    return s.o.sc.QueryConfig(service, &buffer.record, size, &needed);
}

constexpr std::uint32_t kServiceControlPause = 2;

bool Control(Situation& s, ScHandle service, std::uint32_t control = kServiceControlStop) {
    ServiceStatus status{};
    return s.o.sc.ControlService(service, control, &status);
}

bool ChangeThrough(Situation& s, ScHandle service, std::uint32_t startType) {
    return s.o.sc.ChangeConfig(service, kServiceNoChange, startType, kServiceNoChange, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

// The exact code each failure leaves for GetLastError. The companion tells
// "refused" from "nothing to change" (not installed, already running, not
// running) by these codes, so each one is pinned, by the names the product
// answers and tests with (base/error_codes.h): under Wine the real manager
// gives the numbers, so a name spelt wrong fails here.
TEST(ServiceContract, EachFailureLeavesItsOwnCode) {
    constexpr std::uint32_t kDemand = kServiceDemandStart;
    const ServiceFailure cases[] = {
        {"open a missing service", kDemand, false,
         [](Situation& s) { return OpenNamed(s, s.o.manager.Get(), qltest::MissingServiceName()); },
         ql::kErrorServiceDoesNotExist},
        {"open through a closed manager handle", kDemand, false,
         [](Situation& s) { return OpenNamed(s, s.closedManager, s.svc.Name()); },
         ql::kErrorInvalidHandle},
        {"open through a service handle", kDemand, false,
         [](Situation& s) { return OpenNamed(s, s.o.service.Get(), s.svc.Name()); },
         ql::kErrorInvalidHandle},
        {"start a running service", kDemand, true, [](Situation& s) { return Start(s.o); },
         ql::kErrorServiceAlreadyRunning},
        {"start a disabled service", kServiceDisabled, false,
         [](Situation& s) { return Start(s.o); }, ql::kErrorServiceDisabled},
        {"start a running service disabled since it started", kDemand, true,
         [](Situation& s) { return !ChangeThrough(s, s.o.service.Get(), kServiceDisabled) || Start(s.o); },
         ql::kErrorServiceDisabled},
        {"stop a service that is not running", kDemand, false,
         [](Situation& s) { return Stop(s.o); }, ql::kErrorServiceNotActive},
        {"pause a running service that takes the stop control only", kDemand, true,
         [](Situation& s) { return Control(s, s.o.service.Get(), kServiceControlPause); },
         ql::kErrorInvalidServiceControl},
        {"query into a buffer too small for the strings", kDemand, false,
         [](Situation& s) { return QueryInto(s, s.o.service.Get(), sizeof(ServiceConfig)); },
         ql::kErrorInsufficientBuffer},
        {"change to a start type for drivers only", kDemand, false,
         [](Situation& s) { return ChangeThrough(s, s.o.service.Get(), kServiceBootStart); },
         ql::kErrorInvalidParameter},
        {"change to no start type at all", kDemand, false,
         [](Situation& s) { return ChangeThrough(s, s.o.service.Get(), 5); },
         ql::kErrorInvalidParameter},
        {"start through a handle without the right", kDemand, false,
         [](Situation& s) { return s.o.sc.StartNamed(s.statusOnly, 0, nullptr); },
         ql::kErrorAccessDenied},
        {"stop through a handle without the right", kDemand, true,
         [](Situation& s) { return Control(s, s.statusOnly); }, ql::kErrorAccessDenied},
        {"query through a handle without the right", kDemand, false,
         [](Situation& s) { return QueryInto(s, s.statusOnly, kConfigBufferSize); },
         ql::kErrorAccessDenied},
        {"change through a handle without the right", kDemand, false,
         [](Situation& s) { return ChangeThrough(s, s.statusOnly, kServiceDisabled); },
         ql::kErrorAccessDenied},
        {"start through a closed handle", kDemand, false,
         [](Situation& s) { return s.o.sc.StartNamed(s.closedService, 0, nullptr); },
         ql::kErrorInvalidHandle},
        {"stop through a closed handle", kDemand, true,
         [](Situation& s) { return Control(s, s.closedService); }, ql::kErrorInvalidHandle},
        {"query through a closed handle", kDemand, false,
         [](Situation& s) { return QueryInto(s, s.closedService, kConfigBufferSize); },
         ql::kErrorInvalidHandle},
        {"change through a closed handle", kDemand, false,
         [](Situation& s) { return ChangeThrough(s, s.closedService, kServiceDisabled); },
         ql::kErrorInvalidHandle},
        {"start through the manager's handle", kDemand, false,
         [](Situation& s) { return s.o.sc.StartNamed(s.o.manager.Get(), 0, nullptr); },
         ql::kErrorInvalidHandle},
        {"close a closed handle", kDemand, false,
         [](Situation& s) { return s.o.sc.CloseHandle(s.closedService); }, ql::kErrorInvalidHandle},
    };
    for (const ServiceFailure& c : cases) {
        SCOPED_TRACE(c.what);
        Situation s(c.startType, c.running);
        ASSERT_TRUE(s.ready);
        EXPECT_FALSE(c.call(s));
        EXPECT_EQ(c.code, qltest::LastServiceError());
    }
}


TEST(ServiceContract, StopWithoutAStatusRecordFailsAndLeavesTheServiceRunning) {
    Situation s(kServiceDemandStart, true);
    ASSERT_TRUE(s.ready);
    EXPECT_FALSE(s.o.sc.ControlService(s.o.service.Get(), kServiceControlStop, nullptr));
    // Windows documents no code for a missing record (the parameter is
    // required); Wine's manager gives ERROR_INVALID_ADDRESS, and the
    // stand-in follows it.
    if (!qltest::IsRealServiceManager() || qltest::RunningUnderWine()) {
        EXPECT_EQ(ql::kErrorInvalidAddress, qltest::LastServiceError());
    }
    EXPECT_TRUE(s.svc.IsRunning());
}
