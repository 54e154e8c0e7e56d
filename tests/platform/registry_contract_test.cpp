// What the program relies on the registry to do, checked against the
// in-memory stand-in (native build) and Wine's real registry (Windows build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/backend.h"

using namespace ql;
using qltest::ContractRegistry;
using qltest::ScratchKey;

namespace {

struct Key {
    RegKey h = 0;
    ~Key() {
        if (h) ContractRegistry().CloseKey(h);
    }
};

long Open(const std::string& path, std::uint32_t access, Key& k) {
    return ContractRegistry().OpenKey(kCurrentUser, path.c_str(), access, &k.h);
}

long Create(RegKey parent, const char* name, Key& k) {
    return ContractRegistry().CreateKey(parent, name, kKeyCreateSubKey, &k.h);
}

std::vector<unsigned char> Bytes(std::size_t n, unsigned char seed = 0x41) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(seed + i % 26);
    return v;
}

}  // namespace

TEST(RegistryContract, OpeningAMissingKeyFailsAndCreatesNothing) {
    ScratchKey s;
    Key k;
    EXPECT_NE(kErrorSuccess, Open(s.Sub("absent"), kKeyRead, k));
    Key again;
    EXPECT_NE(kErrorSuccess, Open(s.Sub("absent"), kKeyAllAccess, again));
    Key nested;
    EXPECT_NE(kErrorSuccess, Open(s.Sub("absent\\deeper"), kKeyRead, nested));
}

TEST(RegistryContract, CreateMakesOrOpensAndServesAsParent) {
    ScratchKey s;
    Key base;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, base));
    Key a1, b1;
    ASSERT_EQ(kErrorSuccess, Create(base.h, "A", a1));
    ASSERT_EQ(kErrorSuccess, Create(a1.h, "B", b1));  // a created handle is a parent
    Key a2;
    ASSERT_EQ(kErrorSuccess, Create(base.h, "a", a2));  // opens the existing key, any case
    Key b;
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("a\\b"), kKeyRead, b));
}

TEST(RegistryContract, KeyNamesAreCaseInsensitive) {
    ScratchKey s;
    Key base;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, base));
    Key sub;
    ASSERT_EQ(kErrorSuccess, Create(base.h, "MixedCase", sub));
    Key lower, upper;
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("mixedcase"), kKeyRead, lower));
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("MIXEDCASE"), kKeyRead, upper));
}

TEST(RegistryContract, SetReplacesWithExactlyTheGivenBytesAndType) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    const unsigned char text[] = {'a', 'b', 'c', 0, 'x', 'y'};
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "v", kRegBinary, text, sizeof text));
    const unsigned char dword[] = {2, 1, 0, 0};
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "v", kRegDword, dword, 4));

    unsigned char out[16] = {};
    std::uint32_t size = sizeof out, type = 0;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.h, "V", &type, out, &size));
    EXPECT_EQ(kRegDword, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, std::memcmp(out, dword, 4));

    // A text is stored with exactly the count given, terminator included.
    const char nosync[] = "NoSync";
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "t", kRegSz, nosync, 7));
    size = sizeof out;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.h, "t", &type, out, &size));
    EXPECT_EQ(kRegSz, type);
    EXPECT_EQ(7u, size);
    EXPECT_STREQ("NoSync", reinterpret_cast<char*>(out));
}

TEST(RegistryContract, TheDefaultValueIsTheEmptyName) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    std::uint32_t size = 4;
    unsigned char out[8] = {};
    EXPECT_NE(kErrorSuccess, reg.QueryValue(k.h, "", nullptr, out, &size));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "", kRegSz, "1", 2));
    size = sizeof out;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.h, "", nullptr, out, &size));
    EXPECT_STREQ("1", reinterpret_cast<char*>(out));
    EXPECT_EQ(kErrorSuccess, reg.DeleteValue(k.h, ""));
}

// A read with a buffer limit succeeds exactly when the data fits, and never
// writes past the limit.
TEST(RegistryContract, QueryWithALimitFailsWhenTheDataIsLarger) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    for (std::size_t n : {0u, 1u, 4u, 127u, 128u, 129u, 200u}) {
        SCOPED_TRACE(n);
        const auto data = Bytes(n);
        ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "v", kRegBinary, data.data(),
                                              static_cast<std::uint32_t>(n)));
        for (std::uint32_t limit : {4u, 128u}) {
            std::vector<unsigned char> buf(limit + 8, 0xEE);
            std::uint32_t size = limit;
            const long r = reg.QueryValue(k.h, "v", nullptr, buf.data(), &size);
            if (n <= limit) {
                EXPECT_EQ(kErrorSuccess, r);
                EXPECT_EQ(n, size);
                EXPECT_EQ(0, n ? std::memcmp(buf.data(), data.data(), n) : 0);
            } else {
                EXPECT_EQ(kErrorMoreData, r);
            }
            for (std::size_t i = limit; i < buf.size(); ++i) EXPECT_EQ(0xEE, buf[i]) << i;
        }
    }
}

TEST(RegistryContract, EnumerationIsStableAndEndsWhereANameOrDataDoesNotFit) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "", kRegSz, "2", 2));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "1", kRegSz, "time.one", 9));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "2", kRegSz, "time.two", 9));
    const auto big = Bytes(129);
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "3", kRegSz, big.data(), 129));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "4", kRegSz, "time.four", 10));
    const std::string longName(128, 'n');  // 128 characters need 129 with the zero
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, longName.c_str(), kRegSz, "x", 2));

    auto enumerate = [&](std::vector<std::string>& names, std::vector<long>& results) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            char name[128];
            unsigned char data[128];
            std::uint32_t nameSize = 128, dataSize = 128, type = 0;
            const long r = reg.EnumValue(k.h, i, name, &nameSize, &type, data, &dataSize);
            results.push_back(r);
            names.push_back(r == kErrorSuccess ? std::string(name) + "=" +
                                                     reinterpret_cast<char*>(data)
                                               : std::string());
        }
    };
    std::vector<std::string> first, second;
    std::vector<long> r1, r2;
    enumerate(first, r1);
    enumerate(second, r2);
    EXPECT_EQ(first, second);
    EXPECT_EQ(r1, r2);

    // Every value that fits is reported with its data; the one with 129
    // bytes of data and the one with a 128-character name fail with
    // ERROR_MORE_DATA, and past the last value comes ERROR_NO_MORE_ITEMS.
    int ok = 0, tooBig = 0;
    for (long r : r1) {
        if (r == kErrorSuccess) ++ok;
        if (r == kErrorMoreData) ++tooBig;
    }
    EXPECT_EQ(4, ok);
    EXPECT_EQ(2, tooBig);
    EXPECT_EQ(kErrorNoMoreItems, r1[6]);
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), "=2"));
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), "1=time.one"));
    EXPECT_NE(first.end(), std::find(first.begin(), first.end(), "4=time.four"));
}

TEST(RegistryContract, DeletingAKeyWithSubkeysFailsAndDeletesNothing) {
    ScratchKey s;
    Key base;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, base));
    Key p, c;
    ASSERT_EQ(kErrorSuccess, Create(base.h, "Parent", p));
    ASSERT_EQ(kErrorSuccess, Create(p.h, "Child", c));
    IRegistry& reg = ContractRegistry();
    EXPECT_NE(kErrorSuccess, reg.DeleteKey(base.h, "Parent"));
    Key still;
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("Parent\\Child"), kKeyRead, still));
    // A leaf goes with its values; then its parent can go too.
    Key child;
    ASSERT_EQ(kErrorSuccess, Open(s.Sub("Parent\\Child"), kKeyAllAccess, child));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(child.h, "v", kRegDword, "\1\0\0\0", 4));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKey(p.h, "child"));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKey(base.h, "PARENT"));
    Key gone;
    EXPECT_NE(kErrorSuccess, Open(s.Sub("Parent"), kKeyRead, gone));
    EXPECT_NE(kErrorSuccess, reg.DeleteKey(base.h, "Parent"));
}

TEST(RegistryContract, DeletingAnAbsentValueFails) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    EXPECT_NE(kErrorSuccess, reg.DeleteValue(k.h, "absent"));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.h, "present", kRegDword, "\0\0\0\0", 4));
    EXPECT_EQ(kErrorSuccess, reg.DeleteValue(k.h, "PRESENT"));
    EXPECT_NE(kErrorSuccess, reg.DeleteValue(k.h, "present"));
}

TEST(RegistryContract, AReadOnlyHandleCannotWrite) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyRead, k));
    EXPECT_EQ(kErrorAccessDenied, ContractRegistry().SetValue(k.h, "v", kRegDword, "\0\0\0\0", 4));
}
