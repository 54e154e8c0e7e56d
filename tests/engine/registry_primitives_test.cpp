// The engine's five registry primitives. The same tables run against the
// in-memory store and, in the Windows build, against the real registry under
// a scratch key of HKEY_CURRENT_USER. Paths the real registry cannot show
// (refused access, injected failures, open handle counts) run on the
// in-memory store only.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"
#ifdef _WIN32
#include "tests/support/backend.h"
#endif

using namespace ql;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Letters(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('A' + i % 26);
    return b;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

Bytes Dword(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

const char* StatusName(RegStatus s) {
    switch (s) {
        case RegStatus::Differs: return "Differs";
        case RegStatus::Matches: return "Matches";
        case RegStatus::Missing: return "Missing";
    }
    return "?";
}

enum class BackendKind { Memory, Real };

std::string BackendName(const testing::TestParamInfo<BackendKind>& info) {
    return info.param == BackendKind::Memory ? "Memory" : "Real";
}

// Public members: the table rows reach them through a reference.
class Primitives : public testing::TestWithParam<BackendKind> {
public:
    void SetUp() override {
        if (GetParam() == BackendKind::Memory) {
            m_memory = std::make_unique<MemoryPlatform>();
            m_base = "Software\\QuietlynxTest";
            m_memory->registry.CreatePath(kCurrentUser, m_base);
        } else {
#ifdef _WIN32
            m_scope = std::make_unique<ScopedPlatform>(
                Platform{&qltest::ContractRegistry(), nullptr, nullptr, nullptr});
            m_scratch = std::make_unique<qltest::ScratchKey>();
            m_base = m_scratch->Path();
#endif
        }
    }
    void TearDown() override { ExpectNoOpenHandles(); }

    bool IsMemory() const { return GetParam() == BackendKind::Memory; }
    MemoryRegistry& Mem() { return m_memory->registry; }
    // The real registry refuses key names over 255 characters (Wine: 256),
    // value names over 16383, and Wine's ANSI functions refuse a key path of
    // more than 260 characters; the in-memory store sets none of these limits.
    bool EnforcesNameLimits() const { return !IsMemory(); }

    void ExpectNoOpenHandles() {
        if (IsMemory()) {
            EXPECT_EQ(0, Mem().OpenHandles());
        }
    }

    std::string At(const std::string& rel) const { return rel.empty() ? m_base : m_base + "\\" + rel; }

    void MakeKey(const std::string& rel) {
        RegKey h = 0;
        ASSERT_EQ(kErrorSuccess, Registry().CreateKey(kCurrentUser, At(rel).c_str(), kKeyAllAccess, &h));
        Registry().CloseKey(h);
    }
    void Put(const std::string& rel, const std::string& name, std::uint32_t type, const Bytes& data) {
        RegKey h = 0;
        ASSERT_EQ(kErrorSuccess, Registry().CreateKey(kCurrentUser, At(rel).c_str(), kKeyAllAccess, &h));
        EXPECT_EQ(kErrorSuccess, Registry().SetValue(h, name.c_str(), type, data.data(),
                                                    static_cast<std::uint32_t>(data.size())));
        Registry().CloseKey(h);
    }
    bool KeyExists(const std::string& rel) {
        RegKey h = 0;
        if (Registry().OpenKey(kCurrentUser, At(rel).c_str(), kKeyRead, &h) != kErrorSuccess) return false;
        Registry().CloseKey(h);
        return true;
    }
    // The value's type and bytes, read with a buffer larger than any test value.
    bool Read(const std::string& rel, const std::string& name, std::uint32_t* type, Bytes* data) {
        RegKey h = 0;
        if (Registry().OpenKey(kCurrentUser, At(rel).c_str(), kKeyRead, &h) != kErrorSuccess) return false;
        Bytes buf(70000);
        std::uint32_t size = static_cast<std::uint32_t>(buf.size());
        const long r = Registry().QueryValue(h, name.c_str(), type, buf.data(), &size);
        Registry().CloseKey(h);
        if (r != kErrorSuccess) return false;
        buf.resize(size);
        *data = buf;
        return true;
    }
    bool HasValue(const std::string& rel, const std::string& name) {
        std::uint32_t t;
        Bytes b;
        return Read(rel, name, &t, &b);
    }

    CTweakEngine m_engine;
    std::string m_base;
    std::unique_ptr<MemoryPlatform> m_memory;
    std::unique_ptr<ScopedPlatform> m_scope;
#ifdef _WIN32
    std::unique_ptr<qltest::ScratchKey> m_scratch;
#endif
};

// --- CompareRegistryValue --------------------------------------------------

struct CompareRow {
    std::string what;
    enum { NoKey, NoValue, Stored } setup;
    std::uint32_t storedType;
    Bytes stored;
    std::uint32_t kind;
    std::uint32_t number;
    std::optional<std::string> text;  // none: presence test
    RegStatus want;
};

std::vector<CompareRow> CompareRows() {
    std::vector<CompareRow> rows = {
        {"absent key, presence test", CompareRow::NoKey, 0, {}, kRegSz, 0, std::nullopt, RegStatus::Missing},
        {"key without the value, presence test", CompareRow::NoValue, 0, {}, kRegSz, 0, std::nullopt, RegStatus::Missing},
        {"text present, presence test", CompareRow::Stored, kRegSz, {'x', 0}, kRegSz, 0, std::nullopt, RegStatus::Differs},
        {"empty text present, presence test", CompareRow::Stored, kRegSz, {0}, kRegSz, 0, std::nullopt, RegStatus::Differs},
        {"number present, presence test", CompareRow::Stored, kRegDword, Dword(0), kRegSz, 0, std::nullopt, RegStatus::Differs},
        {"text of 200 bytes, presence test", CompareRow::Stored, kRegSz, Letters(199), kRegSz, 0, std::nullopt, RegStatus::Missing},
        {"absent key, number", CompareRow::NoKey, 0, {}, kRegDword, 0, std::nullopt, RegStatus::Missing},
        {"absent key, text", CompareRow::NoKey, 0, {}, kRegBinary, 0, "", RegStatus::Missing},
        {"number 0 as bytes, first byte zero", CompareRow::Stored, kRegDword, Dword(0), kRegBinary, 0, "", RegStatus::Matches},
        {"number 1 as bytes", CompareRow::Stored, kRegDword, Dword(1), kRegBinary, 0, "", RegStatus::Differs},
        {"number 256 as bytes, first byte zero", CompareRow::Stored, kRegDword, Dword(256), kRegBinary, 0, "", RegStatus::Matches},
        {"single byte 0x00 as bytes", CompareRow::Stored, kRegBinary, {0}, kRegBinary, 0, "", RegStatus::Matches},
        {"8 bytes as a number", CompareRow::Stored, kRegBinary, Letters(8), kRegDword, 0, std::nullopt, RegStatus::Missing},
        {"2 bytes 02 01 as the number 258", CompareRow::Stored, kRegBinary, {0x02, 0x01}, kRegDword, 258, std::nullopt, RegStatus::Matches},
        {"2 bytes 02 01 as the number 2", CompareRow::Stored, kRegBinary, {0x02, 0x01}, kRegDword, 2, std::nullopt, RegStatus::Differs},
        {"number 20 against 0", CompareRow::Stored, kRegDword, Dword(20), kRegDword, 0, std::nullopt, RegStatus::Differs},
        {"nosync against NoSync", CompareRow::Stored, kRegSz, {'n', 'o', 's', 'y', 'n', 'c', 0}, kRegSz, 0, "NoSync", RegStatus::Differs},
        {"NoSync against NoSync", CompareRow::Stored, kRegSz, {'N', 'o', 'S', 'y', 'n', 'c', 0}, kRegSz, 0, "NoSync", RegStatus::Matches},
        {"NoSync stored as bytes, compared as text", CompareRow::Stored, kRegBinary, {'N', 'o', 'S', 'y', 'n', 'c', 0}, kRegSz, 0, "NoSync", RegStatus::Matches},
        {"NoSync without terminating zero", CompareRow::Stored, kRegSz, {'N', 'o', 'S', 'y', 'n', 'c'}, kRegSz, 0, "NoSync", RegStatus::Matches},
        {"NoSync then more after a zero", CompareRow::Stored, kRegSz, {'N', 'o', 'S', 'y', 'n', 'c', 0, 'X', 0}, kRegSz, 0, "NoSync", RegStatus::Matches},
        {"NoSyncX against NoSync", CompareRow::Stored, kRegSz, {'N', 'o', 'S', 'y', 'n', 'c', 'X', 0}, kRegSz, 0, "NoSync", RegStatus::Differs},
        {"NoSyn against NoSync", CompareRow::Stored, kRegSz, {'N', 'o', 'S', 'y', 'n', 0}, kRegSz, 0, "NoSync", RegStatus::Differs},
        {"text 1 stored as number type, compared as number", CompareRow::Stored, kRegSz, Dword(1), kRegDword, 1, std::nullopt, RegStatus::Matches},
        {"kind 2 on a matching text", CompareRow::Stored, kRegSz, {'a', 0}, 2, 0, "a", RegStatus::Differs},
        {"kind 0 on a number", CompareRow::Stored, kRegDword, Dword(0), 0, 0, std::nullopt, RegStatus::Differs},
        {"kind 7 on a number", CompareRow::Stored, kRegDword, Dword(0), 7, 0, std::nullopt, RegStatus::Differs},
        {"kind 2 without the value", CompareRow::NoValue, 0, {}, 2, 0, std::nullopt, RegStatus::Differs},
        {"default value (empty name) as text", CompareRow::Stored, kRegSz, {'d', 0}, kRegSz, 0, "d", RegStatus::Matches},
    };
    // Sizes around the 4-byte and 128-byte read buffers, each stored once as
    // text and once as bytes: the stored type plays no part.
    for (std::size_t n : {0u, 1u, 4u, 127u, 128u, 129u, 200u}) {
        for (std::uint32_t type : {kRegSz, kRegBinary}) {
            const Bytes data = Letters(n);
            const std::string size = std::to_string(n) + " bytes of type " + std::to_string(type);
            const bool fitsText = n <= 128;
            std::uint32_t number = 0;
            for (std::size_t i = 0; i < n && i < 4; ++i) number |= std::uint32_t(data[i]) << (8 * i);
            rows.push_back({size + ", presence test", CompareRow::Stored, type, data, kRegSz, 0, std::nullopt,
                            fitsText ? RegStatus::Differs : RegStatus::Missing});
            rows.push_back({size + ", as its own text", CompareRow::Stored, type, data, kRegSz, 0,
                            AsText(data), fitsText ? RegStatus::Matches : RegStatus::Missing});
            rows.push_back({size + ", as bytes against the empty text", CompareRow::Stored, type, data,
                            kRegBinary, 0, "", fitsText ? (n == 0 ? RegStatus::Matches : RegStatus::Differs) : RegStatus::Missing});
            rows.push_back({size + ", as its own number", CompareRow::Stored, type, data, kRegDword, number,
                            std::nullopt, n <= 4 ? RegStatus::Matches : RegStatus::Missing});
        }
    }
    return rows;
}

TEST_P(Primitives, CompareRegistryValueTable) {
    int i = 0;
    for (const CompareRow& row : CompareRows()) {
        const std::string rel = "c" + std::to_string(i++);
        const std::string name = row.what.rfind("default value", 0) == 0 ? "" : "v";
        if (row.setup != CompareRow::NoKey) MakeKey(rel);
        if (row.setup == CompareRow::Stored) Put(rel, name, row.storedType, row.stored);
        const RegStatus got = m_engine.CompareRegistryValue(kCurrentUser, At(rel).c_str(), name.c_str(),
                                                            row.kind, row.number,
                                                            row.text ? row.text->c_str() : nullptr);
        EXPECT_STREQ(StatusName(row.want), StatusName(got)) << row.what;
        ExpectNoOpenHandles();
    }
}

// --- SetRegistryValue ------------------------------------------------------

TEST_P(Primitives, SetRegistryValueWritesExactlyTheGivenBytes) {
    for (std::size_t n : {0u, 1u, 4u, 127u, 128u, 129u, 200u}) {
        for (std::uint32_t type : {kRegSz, kRegBinary, kRegDword}) {
            SCOPED_TRACE(std::to_string(n) + " bytes of type " + std::to_string(type));
            // Text as programs store it, with its terminating zero: the real
            // registry keeps text as UTF-16 and may add a zero to unterminated
            // text when it reads it back.
            Bytes data = Letters(n);
            if (type == kRegSz && n > 0) data.back() = 0;
            EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, m_base.c_str(), "v", data.data(), type,
                                                  static_cast<std::uint32_t>(n)));
            ExpectNoOpenHandles();
            std::uint32_t gotType = 0;
            Bytes got;
            ASSERT_TRUE(Read("", "v", &gotType, &got));
            EXPECT_EQ(type, gotType);
            EXPECT_EQ(data, got);
        }
    }
    // Only the first size bytes of the data are written.
    const Bytes data = Letters(10);
    EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, m_base.c_str(), "w", data.data(), kRegBinary, 3));
    std::uint32_t t = 0;
    Bytes got;
    ASSERT_TRUE(Read("", "w", &t, &got));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 3), got);
}

TEST_P(Primitives, SetRegistryValueOnAMissingKeyCreatesNothingAndIsTrue) {
    const Bytes one = Dword(1);
    EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, At("absent").c_str(), "v", one.data(), kRegDword, 4));
    EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, At("absent\\deeper").c_str(), "v", one.data(),
                                          kRegDword, 4));
    EXPECT_FALSE(KeyExists("absent"));
}

TEST_P(Primitives, SetRegistryValueReplacesTypeAndData) {
    Put("", "v", kRegDword, Dword(7));
    const char text[] = "NoSync";
    EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, m_base.c_str(), "v", text, kRegSz, 7));
    std::uint32_t t = 0;
    Bytes got;
    ASSERT_TRUE(Read("", "v", &t, &got));
    EXPECT_EQ(kRegSz, t);
    EXPECT_EQ(Bytes(text, text + 7), got);
    EXPECT_EQ(RegStatus::Matches, m_engine.CompareRegistryValue(kCurrentUser, m_base.c_str(), "v", kRegSz, 0, "NoSync"));
}

// --- DeleteRegistryValue and DeleteRegistryKey -----------------------------

TEST_P(Primitives, DeletionsTable) {
    struct Row {
        const char* what;
        std::function<void(Primitives&)> setup;
        std::function<bool(Primitives&)> run;
        bool want;
        std::function<void(Primitives&)> check;
    };
    const Row rows[] = {
        {"value present",
         [](Primitives& t) { t.Put("k", "v", kRegDword, Dword(1)); t.Put("k", "other", kRegDword, Dword(2)); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryValue(kCurrentUser, t.At("k").c_str(), "v"); },
         true, [](Primitives& t) { EXPECT_FALSE(t.HasValue("k", "v")); EXPECT_TRUE(t.HasValue("k", "other")); }},
        {"value absent",
         [](Primitives& t) { t.Put("k", "other", kRegDword, Dword(2)); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryValue(kCurrentUser, t.At("k").c_str(), "v"); },
         false, [](Primitives& t) { EXPECT_TRUE(t.HasValue("k", "other")); }},
        {"value's key absent", [](Primitives&) {},
         [](Primitives& t) { return t.m_engine.DeleteRegistryValue(kCurrentUser, t.At("k").c_str(), "v"); },
         false, [](Primitives& t) { EXPECT_FALSE(t.KeyExists("k")); }},
        {"default value",
         [](Primitives& t) { t.Put("k", "", kRegSz, {'p', 0}); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryValue(kCurrentUser, t.At("k").c_str(), ""); },
         true, [](Primitives& t) { EXPECT_FALSE(t.HasValue("k", "")); EXPECT_TRUE(t.KeyExists("k")); }},
        {"leaf key with values",
         [](Primitives& t) { t.Put("p\\leaf", "v", kRegDword, Dword(1)); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryKey(kCurrentUser, t.At("p").c_str(), "leaf"); },
         true, [](Primitives& t) { EXPECT_FALSE(t.KeyExists("p\\leaf")); EXPECT_TRUE(t.KeyExists("p")); }},
        {"key with a subkey",
         [](Primitives& t) { t.Put("p\\mid", "v", kRegDword, Dword(1)); t.MakeKey("p\\mid\\sub"); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryKey(kCurrentUser, t.At("p").c_str(), "mid"); },
         false, [](Primitives& t) { EXPECT_TRUE(t.HasValue("p\\mid", "v")); EXPECT_TRUE(t.KeyExists("p\\mid\\sub")); }},
        {"subkey absent", [](Primitives& t) { t.MakeKey("p"); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryKey(kCurrentUser, t.At("p").c_str(), "leaf"); },
         false, [](Primitives& t) { EXPECT_TRUE(t.KeyExists("p")); }},
        {"parent absent", [](Primitives&) {},
         [](Primitives& t) { return t.m_engine.DeleteRegistryKey(kCurrentUser, t.At("p").c_str(), "leaf"); },
         false, [](Primitives& t) { EXPECT_FALSE(t.KeyExists("p")); }},
        {"key named in any letter case",
         [](Primitives& t) { t.MakeKey("p\\Leaf"); },
         [](Primitives& t) { return t.m_engine.DeleteRegistryKey(kCurrentUser, t.At("P").c_str(), "LEAF"); },
         true, [](Primitives& t) { EXPECT_FALSE(t.KeyExists("p\\leaf")); }},
    };
    int i = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row in a key of its own.
        const std::string saved = m_base;
        m_base = At("d" + std::to_string(i++));
        MakeKey("");
        row.setup(*this);
        EXPECT_EQ(row.want, row.run(*this));
        ExpectNoOpenHandles();
        row.check(*this);
        m_base = saved;
    }
}

// --- CreateKeyChain --------------------------------------------------------

TEST_P(Primitives, CreateKeyChainCreatesEachBelowThePreviousAndOnlyOpensTheSecondTime) {
    const char* const names[] = {"Group Policy Objects", "LocalMachine", "Psched", nullptr};
    m_engine.CreateKeyChain(kCurrentUser, m_base.c_str(), names);
    ExpectNoOpenHandles();
    EXPECT_TRUE(KeyExists("Group Policy Objects\\LocalMachine\\Psched"));
    Put("Group Policy Objects\\LocalMachine\\Psched", "v", kRegDword, Dword(9));
    if (IsMemory()) Mem().ClearLog();

    m_engine.CreateKeyChain(kCurrentUser, m_base.c_str(), names);
    ExpectNoOpenHandles();
    if (IsMemory()) {
        EXPECT_TRUE(Mem().Log().empty());
    }
    std::uint32_t t = 0;
    Bytes got;
    ASSERT_TRUE(Read("Group Policy Objects\\LocalMachine\\Psched", "v", &t, &got));
    EXPECT_EQ(Dword(9), got);
}

TEST_P(Primitives, CreateKeyChainBelowAMissingKeyCreatesNothing) {
    const char* const names[] = {"A", "B", nullptr};
    m_engine.CreateKeyChain(kCurrentUser, At("absent").c_str(), names);
    EXPECT_FALSE(KeyExists("absent"));
    EXPECT_FALSE(KeyExists("A"));
    const char* const none[] = {nullptr};
    m_engine.CreateKeyChain(kCurrentUser, m_base.c_str(), none);
    ExpectNoOpenHandles();
}

// --- Names at and over the registry's limits -------------------------------

TEST_P(Primitives, NamesAtAndOverTheLimits) {
    struct Row {
        const char* what;
        std::size_t component;  // length of the subkey name the chain creates
        std::size_t path;       // length of the key path given to the value calls; 0: as it comes
        std::size_t value;      // length of the value name
        bool componentOver, valueOver;
    };
    // Whatever the row varies, the value calls take the whole path.
    constexpr std::size_t kLongestAnsiPath = 260;
    const Row rows[] = {
        {"key name of 255 characters", 255, 0, 1, false, false},
        {"key name of 300 characters", 300, 0, 1, true, false},
        {"key path of 260 characters", 0, 260, 1, false, false},
        {"key path of 261 characters", 0, 261, 1, false, false},
        {"value name of 16383 characters", 1, 0, 16383, false, false},
        {"value name of 16384 characters", 1, 0, 16384, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool enforced = EnforcesNameLimits();
        const std::size_t length = row.path ? row.path - m_base.size() - 1 : row.component;
        const std::string component(length, 'k');
        const std::string value(row.value, 'v');
        const bool created = !(row.componentOver && enforced);

        const char* const names[] = {component.c_str(), nullptr};
        m_engine.CreateKeyChain(kCurrentUser, m_base.c_str(), names);
        ExpectNoOpenHandles();
        const std::string key = At(component);
        ASSERT_TRUE(!row.path || key.size() == row.path);
        const bool pathOver = key.size() > kLongestAnsiPath;
        const bool reached = created && !((pathOver || row.valueOver) && enforced);
        const Bytes seven = Dword(7);
        EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, key.c_str(), value.c_str(), seven.data(), kRegDword, 4));
        EXPECT_EQ(reached ? RegStatus::Matches : RegStatus::Missing,
                  m_engine.CompareRegistryValue(kCurrentUser, key.c_str(), value.c_str(), kRegDword, 7, nullptr));
        EXPECT_EQ(reached, m_engine.DeleteRegistryValue(kCurrentUser, key.c_str(), value.c_str()));
        EXPECT_EQ(created, m_engine.DeleteRegistryKey(kCurrentUser, m_base.c_str(), component.c_str()));
        ExpectNoOpenHandles();
    }
}

#ifdef _WIN32
INSTANTIATE_TEST_SUITE_P(Backends, Primitives, testing::Values(BackendKind::Memory, BackendKind::Real),
                         BackendName);
#else
INSTANTIATE_TEST_SUITE_P(Backends, Primitives, testing::Values(BackendKind::Memory), BackendName);
#endif

// --- Refused access and injected failures (in-memory store only) -----------

class PrimitivesFailures : public testing::Test {
protected:
    void SetUp() override {
        m_p.registry.CreatePath(kCurrentUser, "Base\\Leaf");
        m_p.registry.PutDword(kCurrentUser, "Base", "v", 5);
        m_p.registry.ClearLog();
    }
    CTweakEngine m_engine;
    MemoryPlatform m_p;
};

TEST_F(PrimitivesFailures, MissingRightsToChange) {
    m_p.registry.RefuseAccess(kCurrentUser, "Base", kKeySetValue | kKeyCreateSubKey);
    const Bytes one = Dword(1);
    EXPECT_TRUE(m_engine.SetRegistryValue(kCurrentUser, "Base", "v", one.data(), kRegDword, 4));
    EXPECT_EQ(0, m_p.registry.OpenHandles());
    EXPECT_EQ(RegStatus::Matches, m_engine.CompareRegistryValue(kCurrentUser, "Base", "v", kRegDword, 5, nullptr));
    EXPECT_EQ(0, m_p.registry.OpenHandles());
    EXPECT_FALSE(m_engine.DeleteRegistryValue(kCurrentUser, "Base", "v"));
    EXPECT_EQ(0, m_p.registry.OpenHandles());
    EXPECT_FALSE(m_engine.DeleteRegistryKey(kCurrentUser, "Base", "Leaf"));
    EXPECT_EQ(0, m_p.registry.OpenHandles());
    const char* const names[] = {"A", "B", nullptr};
    m_engine.CreateKeyChain(kCurrentUser, "Base", names);
    EXPECT_EQ(0, m_p.registry.OpenHandles());
    EXPECT_TRUE(m_p.registry.Log().empty());
    EXPECT_TRUE(m_p.registry.KeyExists(kCurrentUser, "Base\\Leaf"));
}

TEST_F(PrimitivesFailures, RefusedReadingCountsAsMissing) {
    m_p.registry.RefuseAccess(kCurrentUser, "Base", kKeyQueryValue);
    EXPECT_EQ(RegStatus::Missing, m_engine.CompareRegistryValue(kCurrentUser, "Base", "v", kRegDword, 5, nullptr));
    EXPECT_EQ(RegStatus::Missing, m_engine.CompareRegistryValue(kCurrentUser, "Base", "v", kRegSz, 0, nullptr));
    EXPECT_EQ(0, m_p.registry.OpenHandles());
}

// Each primitive, with each registry call it makes failing in turn: the
// outcome is the failure outcome exactly when the failure was hit, and no key
// stays open on any path.
TEST_F(PrimitivesFailures, InjectedFailuresLeaveNoKeyOpen) {
    using Op = MemoryRegistry::Op;
    using Run = std::function<std::string(CTweakEngine&, MemoryRegistry&)>;
    struct Scenario {
        const char* what;
        Run run;
        std::string normal;
        std::function<std::string(Op, int)> failed;
    };
    const Scenario scenarios[] = {
        {"set",
         [](CTweakEngine& e, MemoryRegistry& reg) {
             const Bytes one = Dword(1);
             const bool r = e.SetRegistryValue(kCurrentUser, "Base", "v", one.data(), kRegDword, 4);
             return std::string(r ? "true" : "false") + (reg.Log().empty() ? " unchanged" : " written");
         },
         "true written", [](Op, int) { return std::string("true unchanged"); }},
        {"compare",
         [](CTweakEngine& e, MemoryRegistry&) {
             return std::string(
                 StatusName(e.CompareRegistryValue(kCurrentUser, "Base", "v", kRegDword, 5, nullptr)));
         },
         "Matches", [](Op, int) { return std::string("Missing"); }},
        {"compare text",
         [](CTweakEngine& e, MemoryRegistry&) {
             return std::string(
                 StatusName(e.CompareRegistryValue(kCurrentUser, "Base", "v", kRegSz, 0, nullptr)));
         },
         "Differs", [](Op, int) { return std::string("Missing"); }},
        {"delete value",
         [](CTweakEngine& e, MemoryRegistry&) {
             return std::string(e.DeleteRegistryValue(kCurrentUser, "Base", "v") ? "true" : "false");
         },
         "true", [](Op, int) { return std::string("false"); }},
        {"delete key",
         [](CTweakEngine& e, MemoryRegistry&) {
             return std::string(e.DeleteRegistryKey(kCurrentUser, "Base", "Leaf") ? "true" : "false");
         },
         "true", [](Op, int) { return std::string("false"); }},
        {"chain",
         [](CTweakEngine& e, MemoryRegistry& reg) {
             const char* const names[] = {"A", "B", "C", nullptr};
             e.CreateKeyChain(kCurrentUser, "Base", names);
             return std::to_string(reg.Log().size()) + " created";
         },
         "3 created",
         [](Op op, int nth) { return std::to_string(op == Op::Create ? nth : 0) + " created"; }},
    };
    for (const Scenario& s : scenarios) {
        for (Op op : {Op::Open, Op::Create, Op::Set, Op::Query, Op::DeleteKey, Op::DeleteValue, Op::Close}) {
            for (int nth = 0; nth < 4; ++nth) {
                SCOPED_TRACE(std::string(s.what) + ", call kind " + std::to_string(static_cast<int>(op)) +
                             " #" + std::to_string(nth) + " fails");
                MemoryPlatform p;
                p.registry.CreatePath(kCurrentUser, "Base\\Leaf");
                p.registry.PutDword(kCurrentUser, "Base", "v", 5);
                p.registry.ClearLog();
                const int before = p.registry.Calls(op);
                p.registry.FailCall(op, nth);
                CTweakEngine engine;
                const std::string got = s.run(engine, p.registry);
                // A failing close comes after the work and changes no outcome.
                const bool hit = op != Op::Close && p.registry.Calls(op) - before > nth;
                EXPECT_EQ(hit ? s.failed(op, nth) : s.normal, got);
                EXPECT_EQ(0, p.registry.OpenHandles());
            }
        }
    }
}

}  // namespace
