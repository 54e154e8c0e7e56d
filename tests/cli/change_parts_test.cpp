// What the recording layers read before a change: a
// value read whole while it may grow between the size asked and the read,
// and a service's configuration read with the size the manager asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run/change_parts.h"
#include "base/error_codes.h"
#include "platform/forwarding.h"
#include "platform/memory/memory_registry.h"
#include "platform/memory/memory_services.h"

namespace {

constexpr ql::RegKey kRoot = ql::kCurrentUser;
constexpr const char* kKey = "Software\\Grows";
constexpr const char* kName = "Text";

// After each size question (a query without a buffer) the value grows by
// one character, as often as told.
class GrowingValue : public ql::ForwardingRegistry {
public:
    GrowingValue(ql::MemoryRegistry& store, int growths) : ql::ForwardingRegistry(store), m_store(store), m_growths(growths) {}
    int queries = 0;
    std::string text = "v";

protected:
    void After(const ql::RegistryCall& c) override {
        if (c.op != ql::RegistryCall::Op::Query) return;
        // The read that follows a size question asks with a buffer of the size given.
        const bool sizeQuestion = queries++ % 2 == 0;
        if (sizeQuestion && m_growths > 0 && c.result == ql::kErrorSuccess) {
            --m_growths;
            text += "w";
            m_store.PutString(kRoot, kKey, kName, text);
        }
    }

private:
    ql::MemoryRegistry& m_store;
    int m_growths;
};

TEST(ReadValueNow, ReadsTheValueWholeWhileItGrowsAndGivesUpAfterFourTries) {
    struct Case {
        const char* what;
        bool present;
        int growths;
        long result;
        int queries;
    };
    const Case cases[] = {
        {"steady", true, 0, ql::kErrorSuccess, 2},
        {"grows once between size and read", true, 1, ql::kErrorSuccess, 4},
        {"grows three times", true, 3, ql::kErrorSuccess, 8},
        {"grows at every try", true, 100, ql::kErrorMoreData, 8},
        {"missing", false, 0, ql::kErrorFileNotFound, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ql::MemoryRegistry store;
        store.CreatePath(kRoot, kKey);
        GrowingValue registry(store, k.growths);
        if (k.present) store.PutString(kRoot, kKey, kName, registry.text);
        ql::RegKey key = 0;
        ASSERT_EQ(ql::kErrorSuccess, store.OpenKey(kRoot, kKey, ql::kKeyRead, &key));
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        EXPECT_EQ(k.result, qlcli::ReadValueNow(registry, key, kName, &type, &data));
        EXPECT_EQ(k.queries, registry.queries);
        if (k.result == ql::kErrorSuccess) {
            ql::MemoryRegistry::Value now;
            ASSERT_TRUE(store.Get(kRoot, kKey, kName, &now));
            EXPECT_EQ(ql::kRegSz, type);
            EXPECT_EQ(now.data, data);
        }
        store.CloseKey(key);
    }
}

class CountingQueries : public ql::ForwardingServices {
public:
    using ql::ForwardingServices::ForwardingServices;
    int queries = 0;

protected:
    void Before(const ql::ServiceCall& c) override { queries += c.op == ql::ServiceCall::Op::QueryConfig; }
};

TEST(ReadConfigNow, ReadsAConfigurationOfAnySizeAndNothingForAServiceThatDoesNotAnswer) {
    struct Case {
        const char* what;
        std::size_t pathLength;
        bool refuse;
        int queries;
    };
    const Case cases[] = {
        {"small", 40, false, 1},
        {"larger than the first buffer", 20000, false, 2},
        {"refused", 40, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ql::MemoryServices manager;
        manager.Install("Big", ql::kServiceDisabled).binaryPath = std::string(k.pathLength, 'x');
        CountingQueries services(manager);
        const ql::ScHandle scm = manager.OpenManager(nullptr, nullptr, ql::kScManagerAllAccess);
        const ql::ScHandle service = manager.OpenNamedService(scm, "Big", ql::kServiceAllAccess);
        ASSERT_NE(0u, service);
        if (k.refuse) manager.FailCall(ql::MemoryServices::Op::Query, 0);
        std::vector<std::uint8_t> buffer;
        const ql::ServiceConfig* config = qlcli::ReadConfigNow(services, service, &buffer);
        EXPECT_EQ(k.queries, services.queries);
        if (k.refuse) {
            EXPECT_EQ(nullptr, config);
        } else {
            ASSERT_NE(nullptr, config);
            EXPECT_EQ(ql::kServiceDisabled, config->dwStartType);
            EXPECT_EQ(std::string(k.pathLength, 'x'), config->lpBinaryPathName);
        }
        manager.CloseHandle(service);
        manager.CloseHandle(scm);
    }
}

}  // namespace
