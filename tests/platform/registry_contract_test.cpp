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

// The program's own key holder over the registry under test.
struct Key : RegKeyHolder {
    Key() : RegKeyHolder(ContractRegistry()) {}
};

long Open(const std::string& path, std::uint32_t access, Key& k) {
    return k.Open(kCurrentUser, path.c_str(), access);
}

long Create(RegKey parent, const char* name, Key& k) { return k.Create(parent, name, kKeyCreateSubKey); }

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
    ASSERT_EQ(kErrorSuccess, Create(base.Get(), "A", a1));
    ASSERT_EQ(kErrorSuccess, Create(a1.Get(), "B", b1));  // a created handle is a parent
    Key a2;
    ASSERT_EQ(kErrorSuccess, Create(base.Get(), "a", a2));  // opens the existing key, any case
    Key b;
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("a\\b"), kKeyRead, b));
}

TEST(RegistryContract, KeyNamesAreCaseInsensitive) {
    ScratchKey s;
    Key base;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, base));
    Key sub;
    ASSERT_EQ(kErrorSuccess, Create(base.Get(), "MixedCase", sub));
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
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "v", kRegBinary, text, sizeof text));
    const unsigned char dword[] = {2, 1, 0, 0};
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "v", kRegDword, dword, 4));

    unsigned char out[16] = {};
    std::uint32_t size = sizeof out, type = 0;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.Get(), "V", &type, out, &size));
    EXPECT_EQ(kRegDword, type);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, std::memcmp(out, dword, 4));

    // A text is stored with exactly the count given, terminator included.
    const char nosync[] = "NoSync";
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "t", kRegSz, nosync, 7));
    size = sizeof out;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.Get(), "t", &type, out, &size));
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
    EXPECT_NE(kErrorSuccess, reg.QueryValue(k.Get(), "", nullptr, out, &size));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "", kRegSz, "1", 2));
    size = sizeof out;
    ASSERT_EQ(kErrorSuccess, reg.QueryValue(k.Get(), "", nullptr, out, &size));
    EXPECT_STREQ("1", reinterpret_cast<char*>(out));
    EXPECT_EQ(kErrorSuccess, reg.DeleteValue(k.Get(), ""));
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
        ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "v", kRegBinary, data.data(),
                                              static_cast<std::uint32_t>(n)));
        for (std::uint32_t limit : {4u, 128u}) {
            std::vector<unsigned char> buf(limit + 8, 0xEE);
            std::uint32_t size = limit;
            const long r = reg.QueryValue(k.Get(), "v", nullptr, buf.data(), &size);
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
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "", kRegSz, "2", 2));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "1", kRegSz, "time.one", 9));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "2", kRegSz, "time.two", 9));
    const auto big = Bytes(129);
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "3", kRegSz, big.data(), 129));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "4", kRegSz, "time.four", 10));
    const std::string longName(128, 'n');  // 128 characters need 129 with the zero
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), longName.c_str(), kRegSz, "x", 2));

    auto enumerate = [&](std::vector<std::string>& names, std::vector<long>& results) {
        for (std::uint32_t i = 0; i < 8; ++i) {
            char name[128];
            unsigned char data[128];
            std::uint32_t nameSize = 128, dataSize = 128, type = 0;
            const long r = reg.EnumValue(k.Get(), i, name, &nameSize, &type, data, &dataSize);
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
    ASSERT_EQ(kErrorSuccess, Create(base.Get(), "Parent", p));
    ASSERT_EQ(kErrorSuccess, Create(p.Get(), "Child", c));
    IRegistry& reg = ContractRegistry();
    EXPECT_NE(kErrorSuccess, reg.DeleteKey(base.Get(), "Parent"));
    Key still;
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("Parent\\Child"), kKeyRead, still));
    // A leaf goes with its values; then its parent can go too.
    Key child;
    ASSERT_EQ(kErrorSuccess, Open(s.Sub("Parent\\Child"), kKeyAllAccess, child));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(child.Get(), "v", kRegDword, "\1\0\0\0", 4));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKey(p.Get(), "child"));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKey(base.Get(), "PARENT"));
    Key gone;
    EXPECT_NE(kErrorSuccess, Open(s.Sub("Parent"), kKeyRead, gone));
    EXPECT_NE(kErrorSuccess, reg.DeleteKey(base.Get(), "Parent"));
}

TEST(RegistryContract, DeletingAnAbsentValueFails) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyAllAccess, k));
    IRegistry& reg = ContractRegistry();
    EXPECT_NE(kErrorSuccess, reg.DeleteValue(k.Get(), "absent"));
    ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "present", kRegDword, "\0\0\0\0", 4));
    EXPECT_EQ(kErrorSuccess, reg.DeleteValue(k.Get(), "PRESENT"));
    EXPECT_NE(kErrorSuccess, reg.DeleteValue(k.Get(), "present"));
}

TEST(RegistryContract, AReadOnlyHandleCannotWrite) {
    ScratchKey s;
    Key k;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyRead, k));
    EXPECT_EQ(kErrorAccessDenied, ContractRegistry().SetValue(k.Get(), "v", kRegDword, "\0\0\0\0", 4));
}

namespace {

// A scratch key set up for every failure below: a value, a key with a
// subkey, a handle with read and one with write rights only, a handle to a
// key deleted since, and one already closed (closed last, so that no later
// handle of the set-up can take over its number).
struct Prepared {
    ScratchKey s;
    Key all, read, write, gone;
    RegKey closed = 0;
    RegKey neverIssued = 0x7FFFFFF0;
    Key out;  // takes a handle should a call that ought to fail succeed
    bool ready = false;

    Prepared() {
        IRegistry& reg = ContractRegistry();
        Key parent, child, doomed;
        ready = Open(s.Path(), kKeyAllAccess, all) == kErrorSuccess &&
                reg.SetValue(all.Get(), "v", kRegDword, "\1\0\0\0", 4) == kErrorSuccess &&
                Create(all.Get(), "Parent", parent) == kErrorSuccess &&
                Create(parent.Get(), "Child", child) == kErrorSuccess &&
                Open(s.Path(), kKeyRead, read) == kErrorSuccess &&
                Open(s.Path(), kKeyWrite, write) == kErrorSuccess &&
                Create(all.Get(), "Gone", doomed) == kErrorSuccess &&
                Open(s.Sub("Gone"), kKeyAllAccess, gone) == kErrorSuccess &&
                reg.DeleteKey(all.Get(), "Gone") == kErrorSuccess;
        // A handle closed by hand, so that no holder owns it.
        ready = ready &&
                reg.OpenKey(kCurrentUser, s.Path().c_str(), kKeyRead, &closed) == kErrorSuccess &&
                reg.CloseKey(closed) == kErrorSuccess;
    }
};

struct FailureCase {
    const char* what;
    long (*call)(Prepared&);
    long code;
};

IRegistry& R() { return ContractRegistry(); }

long QueryInto(RegKey key, const char* name, std::uint32_t limit) {
    unsigned char buf[256];
    std::uint32_t size = limit;
    return R().QueryValue(key, name, nullptr, buf, &size);
}

long EnumAt(RegKey key, std::uint32_t index) {
    char name[128];
    unsigned char data[128];
    std::uint32_t nameSize = sizeof name, dataSize = sizeof data, type = 0;
    return R().EnumValue(key, index, name, &nameSize, &type, data, &dataSize);
}

// A key below the scratch key holding one value and nothing else.
RegKey KeyWithOneValue(Prepared& p, const char* sub, const std::string& name, std::size_t bytes) {
    Key created;
    if (Create(p.all.Get(), sub, created) != kErrorSuccess) return 0;
    if (Open(p.s.Sub(sub), kKeyAllAccess, p.out) != kErrorSuccess) return 0;
    const auto data = Bytes(bytes);
    if (R().SetValue(p.out.Get(), name.c_str(), kRegBinary, data.data(),
                     static_cast<std::uint32_t>(bytes)) != kErrorSuccess) {
        return 0;
    }
    return p.out.Get();
}

}  // namespace

// The exact code of every failure the program or the companion can meet.
// The companion tells "refused" (access denied, invalid handle) from
// "nothing there" (not found) by these codes, so each one is pinned, by the
// names the product answers with (base/error_codes.h): under Wine the real
// registry gives the numbers, so a name spelt wrong fails here.
TEST(RegistryContract, EachFailureGivesItsOwnCode) {
    const FailureCase cases[] = {
        {"open a missing key", [](Prepared& p) { return Open(p.s.Sub("absent"), kKeyRead, p.out); },
         ql::kErrorFileNotFound},
        {"open below a missing key",
         [](Prepared& p) { return Open(p.s.Sub("absent\\deeper"), kKeyAllAccess, p.out); },
         ql::kErrorFileNotFound},
        {"open through a closed handle",
         [](Prepared& p) { return R().OpenKey(p.closed, "Parent", kKeyRead, p.out.Out()); },
         ql::kErrorInvalidHandle},
        {"open through a handle never issued",
         [](Prepared& p) { return R().OpenKey(p.neverIssued, "Parent", kKeyRead, p.out.Out()); },
         ql::kErrorInvalidHandle},
        {"create through a closed handle",
         [](Prepared& p) { return R().CreateKey(p.closed, "New", kKeyCreateSubKey, p.out.Out()); },
         ql::kErrorInvalidHandle},
        {"set through a closed handle",
         [](Prepared& p) { return R().SetValue(p.closed, "v", kRegDword, "\0\0\0\0", 4); },
         ql::kErrorInvalidHandle},
        {"query through a closed handle", [](Prepared& p) { return QueryInto(p.closed, "v", 4); },
         ql::kErrorInvalidHandle},
        {"enumerate through a closed handle", [](Prepared& p) { return EnumAt(p.closed, 0); },
         ql::kErrorInvalidHandle},
        {"delete a key through a closed handle",
         [](Prepared& p) { return R().DeleteKey(p.closed, "Parent\\Child"); }, ql::kErrorInvalidHandle},
        {"delete a value through a closed handle",
         [](Prepared& p) { return R().DeleteValue(p.closed, "v"); }, ql::kErrorInvalidHandle},
        {"close a closed handle", [](Prepared& p) { return R().CloseKey(p.closed); },
         ql::kErrorInvalidHandle},
        {"close a handle never issued", [](Prepared& p) { return R().CloseKey(p.neverIssued); },
         ql::kErrorInvalidHandle},
        {"set through a read-only handle",
         [](Prepared& p) { return R().SetValue(p.read.Get(), "w", kRegDword, "\0\0\0\0", 4); },
         ql::kErrorAccessDenied},
        {"delete a value through a read-only handle",
         [](Prepared& p) { return R().DeleteValue(p.read.Get(), "v"); }, ql::kErrorAccessDenied},
        {"query through a write-only handle",
         [](Prepared& p) { return QueryInto(p.write.Get(), "v", 4); }, ql::kErrorAccessDenied},
        {"enumerate through a write-only handle", [](Prepared& p) { return EnumAt(p.write.Get(), 0); },
         ql::kErrorAccessDenied},
        {"delete a key that has subkeys",
         [](Prepared& p) { return R().DeleteKey(p.all.Get(), "Parent"); }, ql::kErrorAccessDenied},
        {"delete an absent key", [](Prepared& p) { return R().DeleteKey(p.all.Get(), "absent"); },
         ql::kErrorFileNotFound},
        {"delete below an absent key",
         [](Prepared& p) { return R().DeleteKey(p.all.Get(), "absent\\deeper"); }, ql::kErrorFileNotFound},
        {"delete an absent value", [](Prepared& p) { return R().DeleteValue(p.all.Get(), "absent"); },
         ql::kErrorFileNotFound},
        {"query an absent value", [](Prepared& p) { return QueryInto(p.all.Get(), "absent", 4); },
         ql::kErrorFileNotFound},
        {"query into a buffer too small", [](Prepared& p) { return QueryInto(p.all.Get(), "v", 3); },
         ql::kErrorMoreData},
        {"query into a buffer without a size",
         [](Prepared& p) {
             unsigned char buf[8];
             return R().QueryValue(p.all.Get(), "v", nullptr, buf, nullptr);
         },
         ql::kErrorInvalidParameter},
        {"enumerate past the last value", [](Prepared& p) { return EnumAt(p.all.Get(), 1); },
         ql::kErrorNoMoreItems},
        {"enumerate a name too long for its buffer",
         [](Prepared& p) {
             return EnumAt(KeyWithOneValue(p, "LongName", std::string(128, 'n'), 4), 0);
         },
         ql::kErrorMoreData},
        {"enumerate data too long for its buffer",
         [](Prepared& p) { return EnumAt(KeyWithOneValue(p, "LongData", "d", 129), 0); },
         ql::kErrorMoreData},
        {"open below a key deleted since",
         [](Prepared& p) { return R().OpenKey(p.gone.Get(), "", kKeyRead, p.out.Out()); },
         ql::kErrorKeyDeleted},
        {"create below a key deleted since",
         [](Prepared& p) { return R().CreateKey(p.gone.Get(), "New", kKeyCreateSubKey, p.out.Out()); },
         ql::kErrorKeyDeleted},
        {"set in a key deleted since",
         [](Prepared& p) { return R().SetValue(p.gone.Get(), "v", kRegDword, "\0\0\0\0", 4); },
         ql::kErrorKeyDeleted},
        {"query in a key deleted since", [](Prepared& p) { return QueryInto(p.gone.Get(), "v", 4); },
         ql::kErrorKeyDeleted},
        {"enumerate a key deleted since", [](Prepared& p) { return EnumAt(p.gone.Get(), 0); },
         ql::kErrorKeyDeleted},
        {"delete a value of a key deleted since",
         [](Prepared& p) { return R().DeleteValue(p.gone.Get(), "v"); }, ql::kErrorKeyDeleted},
        {"delete a key below a key deleted since",
         [](Prepared& p) { return R().DeleteKey(p.gone.Get(), "x"); }, ql::kErrorKeyDeleted},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.what);
        Prepared p;
        ASSERT_TRUE(p.ready);
        EXPECT_EQ(c.code, c.call(p));
    }
}

// Creation is checked against the parent key's security, not against the
// rights its handle holds: a read-only handle serves as parent.
TEST(RegistryContract, CreateBelowAReadOnlyHandleSucceeds) {
    ScratchKey s;
    Key read, created, reopened;
    ASSERT_EQ(kErrorSuccess, Open(s.Path(), kKeyRead, read));
    EXPECT_EQ(kErrorSuccess,
              ContractRegistry().CreateKey(read.Get(), "New", kKeyCreateSubKey, created.Out()));
    EXPECT_EQ(kErrorSuccess, Open(s.Sub("New"), kKeyRead, reopened));
}

// The exact calls a backup and its undo make: paths and names in UTF-8,
// texts as stored (UTF-16LE), every answer the same in both backends.
TEST(RegistryContract, TheExactCallsReadWriteAndDeleteWholePlaces) {
    IRegistry& reg = ContractRegistry();
    ScratchKey s;
    const std::string key = s.Sub("St\xC3\xBC" "ck");  // "Stück", a name Windows-1252 holds
    EXPECT_EQ(kErrorFileNotFound, reg.KeyState(kCurrentUser, key));
    ExactValue v;
    EXPECT_EQ(kErrorFileNotFound, reg.ReadExact(kCurrentUser, key, "v", &v));
    ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(kCurrentUser, key));
    EXPECT_EQ(kErrorSuccess, reg.KeyState(kCurrentUser, key));
    EXPECT_EQ(kErrorFileNotFound, reg.ReadExact(kCurrentUser, key, "v", &v));

    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
    };
    const Case cases[] = {
        {"dword", kRegDword, {1, 0, 0, 0}},
        {"text \xC3\xA4", kRegSz, {'A', 0, 0xFC, 0, 0, 0}},  // "Aü" and its terminator
        {"", kRegBinary, {0, 0xFF, 0x10}},                     // the default value
        {"empty", kRegBinary, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(kErrorSuccess, reg.WriteExact(kCurrentUser, key, ExactValue{c.name, c.type, c.data}));
        ExactValue back;
        ASSERT_EQ(kErrorSuccess, reg.ReadExact(kCurrentUser, key, c.name, &back));
        EXPECT_EQ(c.type, back.type);
        EXPECT_EQ(c.data, back.data);
    }
    std::vector<ExactValue> all;
    ASSERT_EQ(kErrorSuccess, reg.ReadAllExact(kCurrentUser, key, &all));
    ASSERT_EQ(std::size(cases), all.size());
    for (const Case& c : cases) {
        EXPECT_EQ(1, std::count_if(all.begin(), all.end(), [&](const ExactValue& a) {
                      return a.name == c.name && a.type == c.type && a.data == c.data;
                  }))
            << c.name;
    }
    // A narrow text reads back as the seam says it stores it.
    {
        Key k;
        ASSERT_EQ(kErrorSuccess, k.Open(kCurrentUser, (s.Path() + "\\St\xFC" "ck").c_str(), kKeyAllAccess));
        const char narrow[] = "Gr\xFC\xDF";
        ASSERT_EQ(kErrorSuccess, reg.SetValue(k.Get(), "narrow", kRegSz, narrow, sizeof narrow));
        ExactValue back;
        ASSERT_EQ(kErrorSuccess, reg.ReadExact(kCurrentUser, key, "narrow", &back));
        EXPECT_EQ(reg.StoredForm(kRegSz, std::vector<std::uint8_t>(narrow, narrow + sizeof narrow)), back.data);
    }
    EXPECT_EQ(kErrorSuccess, reg.DeleteValueExact(kCurrentUser, key, "dword"));
    EXPECT_EQ(kErrorFileNotFound, reg.DeleteValueExact(kCurrentUser, key, "dword"));
    EXPECT_EQ(kErrorFileNotFound, reg.ReadExact(kCurrentUser, key, "dword", &v));
    // A key with a subkey is not deleted; without one it is, values and all.
    ASSERT_EQ(kErrorSuccess, reg.CreateKeyPath(kCurrentUser, key + "\\sub"));
    EXPECT_NE(kErrorSuccess, reg.DeleteKeyPath(kCurrentUser, key));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKeyPath(kCurrentUser, key + "\\sub"));
    EXPECT_EQ(kErrorSuccess, reg.DeleteKeyPath(kCurrentUser, key));
    EXPECT_EQ(kErrorFileNotFound, reg.KeyState(kCurrentUser, key));
    EXPECT_EQ(kErrorFileNotFound, reg.DeleteKeyPath(kCurrentUser, key));
}
