// Decorators over the registry and service seams that count every call and
// add up the time spent in them, so that the refresh benchmark can tell how
// many platform round trips one RefreshStatus makes and what share of its
// time they take.
#pragma once
#include <cstdint>

#include "platform/platform.h"

namespace bench {

struct CallTally {
    int calls = 0;
    double ns = 0.0;
};

class CountingRegistry : public ql::IRegistry {
public:
    enum Op { kOpen, kCreate, kSet, kQuery, kEnum, kDeleteKey, kDeleteValue, kClose, kOps };
    explicit CountingRegistry(ql::IRegistry& inner) : m_inner(inner) {}

    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) override;
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access, ql::RegKey* out) override;
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(ql::RegKey parent, const char* subkey) override;
    long DeleteValue(ql::RegKey key, const char* name) override;
    long CloseKey(ql::RegKey key) override;

    CallTally tally[kOps];
    void Reset() {
        for (CallTally& t : tally) t = CallTally();
    }
    int TotalCalls() const;
    double TotalNs() const;

private:
    ql::IRegistry& m_inner;
};

class CountingServices : public ql::IServiceControl {
public:
    enum Op { kOpenManager, kOpenService, kStart, kControl, kQuery, kChange, kClose, kOps };
    explicit CountingServices(ql::IServiceControl& inner) : m_inner(inner) {}

    ql::ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override;
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override;
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override;
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override;
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override;
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                      std::uint32_t* tagId, const char* dependencies, const char* startName,
                      const char* password, const char* displayName) override;
    bool CloseHandle(ql::ScHandle handle) override;

    CallTally tally[kOps];
    void Reset() {
        for (CallTally& t : tally) t = CallTally();
    }
    int TotalCalls() const;
    double TotalNs() const;

private:
    ql::IServiceControl& m_inner;
};

}  // namespace bench
