#include "tests/support/service_fixture.h"

#include <cstring>

namespace qltest {

const char* const kTestServiceGroup = "QlTestGroup";
const std::vector<std::string> kTestServiceDependencies = {"RpcSs", "PlugPlay"};

bool operator==(const ServiceFields& a, const ServiceFields& b) {
    return a.serviceType == b.serviceType && a.startType == b.startType &&
           a.errorControl == b.errorControl && a.tagId == b.tagId && a.binaryPath == b.binaryPath &&
           a.loadOrderGroup == b.loadOrderGroup && a.dependencies == b.dependencies &&
           a.startName == b.startName && a.displayName == b.displayName;
}

std::ostream& operator<<(std::ostream& os, const ServiceFields& f) {
    os << "{type " << f.serviceType << ", start " << f.startType << ", error " << f.errorControl
       << ", tag " << f.tagId << ", binary \"" << f.binaryPath << "\", group \"" << f.loadOrderGroup
       << "\", dependencies [";
    for (std::size_t i = 0; i < f.dependencies.size(); ++i) {
        os << (i ? ", " : "") << '"' << f.dependencies[i] << '"';
    }
    return os << "], account \"" << f.startName << "\", display \"" << f.displayName << "\"}";
}

static std::string Text(const char* p) { return p ? std::string(p) : std::string(); }

ServiceFields FieldsOf(const ql::ServiceConfig& record) {
    ServiceFields f;
    f.serviceType = record.dwServiceType;
    f.startType = record.dwStartType;
    f.errorControl = record.dwErrorControl;
    f.tagId = record.dwTagId;
    f.binaryPath = Text(record.lpBinaryPathName);
    f.loadOrderGroup = Text(record.lpLoadOrderGroup);
    for (const char* p = record.lpDependencies; p && *p; p += std::strlen(p) + 1) {
        f.dependencies.emplace_back(p);
    }
    f.startName = Text(record.lpServiceStartName);
    f.displayName = Text(record.lpDisplayName);
    return f;
}

}  // namespace qltest
