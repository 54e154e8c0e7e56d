// Services of the tests' own. In the Windows build the project's test service
// is installed in the Wine prefix under a unique name and removed again at
// the end (stopped first if it runs); natively the same service lives in an
// in-memory manager. Everything here works outside the seam, so that a test
// can set up and read back what the seam under test did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/services.h"

namespace qltest {

// A service's configuration, copied out of the manager's record.
struct ServiceFields {
    std::uint32_t serviceType = 0;
    std::uint32_t startType = 0;
    std::uint32_t errorControl = 0;
    std::uint32_t tagId = 0;
    std::string binaryPath;
    std::string loadOrderGroup;
    std::vector<std::string> dependencies;
    std::string startName;
    std::string displayName;
};
bool operator==(const ServiceFields& a, const ServiceFields& b);
inline bool operator!=(const ServiceFields& a, const ServiceFields& b) { return !(a == b); }
std::ostream& operator<<(std::ostream& os, const ServiceFields& f);

// Copies a record that QueryConfig filled in.
ServiceFields FieldsOf(const ql::ServiceConfig& record);

// The seam implementation the service contract runs against: the in-memory
// manager natively, the real one under Wine.
ql::IServiceControl& ContractServices();
bool IsRealServiceManager();
// Wine's manager, which differs from Windows' in places the tests name.
bool RunningUnderWine();
// The code the last failed call of ContractServices() left, as GetLastError
// gives it.
long LastServiceError();

// The values a TestService is installed with besides its name and start type.
constexpr std::uint32_t kTestServiceErrorControl = 2;  // severe: not the default
extern const char* const kTestServiceGroup;
// Two existing services, so that the list needs its double terminator.
extern const std::vector<std::string> kTestServiceDependencies;

// One installed service for the length of a test.
class TestService {
public:
    // Installs the service stopped with the given start type. A non-zero
    // padding lengthens its command line by that many characters (to make its
    // configuration larger than a buffer).
    explicit TestService(std::uint32_t startType, std::size_t padding = 0);
    ~TestService();
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    const std::string& Name() const { return m_name; }
    bool Installed() const { return m_installed; }
    // The configuration as the manager reads it back; all zero when the read fails.
    ServiceFields Fields() const;
    bool SetStartType(std::uint32_t startType);

    bool IsRunning() const;
    // Starts it and waits (bounded) until it runs.
    bool Run();
    // Wait (bounded) until the service reports running, or stopped.
    bool WaitRunning() const;
    bool WaitStopped() const;

private:
    std::string m_name;
    bool m_installed = false;
};

// A name under which no service is installed.
std::string MissingServiceName();

}  // namespace qltest

namespace ql {
class MemoryServices;
}

namespace qltest {

// The native build's manager behind ContractServices(), for the seams that
// read it directly.
ql::MemoryServices& ContractMemoryServices();

}  // namespace qltest
