// The state overlay answers every call as the system under it answers the
// same call: for each before-state and call sequence of the tables, the
// sequence runs once through the overlay (which must leave the system as it
// was) and once on the system itself, and the two transcripts must be equal:
// the same answers for reads, its own writes seen by the reads after them.
// It reads each key of the system once, however often the run touches it.
// Natively the system is the in-memory registry and manager; in the Windows
// build it is Wine's real registry and service manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/forwarding.h"
#include "platform/overlay/state_overlay.h"
#include "base/names.h"
#include "tests/support/backend.h"
#include "tests/support/service_fixture.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/win32_probe.h"
#else
#include "platform/memory/memory_state_probe.h"
#endif

using namespace ql;
using qltest::ContractRegistry;
using qltest::ForwardingRegistry;
using qltest::RegistryCall;
using qltest::ContractServices;
using qltest::ScratchKey;
using qltest::TestService;

namespace {

IStateProbe& Probe() {
#ifdef _WIN32
    static ql::Win32Probe probe;
#else
    static MemoryStateProbe probe(&dynamic_cast<MemoryRegistry&>(ContractRegistry()),
                                  &dynamic_cast<MemoryServices&>(ContractServices()));
#endif
    return probe;
}

long SystemLastError() {
#ifdef _WIN32
    return static_cast<long>(::GetLastError());
#else
    return dynamic_cast<MemoryServices&>(ContractServices()).LastError();
#endif
}

std::string Hex(const unsigned char* p, std::uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint32_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

// --- registry ---

enum class K { Open, Create, Set, Query, Enum, DelKey, DelVal, Close };

struct Op {
    K kind;
    int slot;          // the handle made (Open, Create) or used; -1: the scratch key's root
    const char* text;  // path, subkey or value name
    std::uint32_t access = kKeyAllAccess;  // Open, Create; Query and Enum: the buffer size
    std::uint32_t type = 0;
    const char* data = nullptr;
    std::uint32_t size = 0;
    int parent = -1;  // Open, Create: the handle below which; -1 the scratch key
};

struct Before {
    std::vector<const char*> keys;
    struct V {
        const char* key;
        const char* name;
        std::uint32_t type;
        const char* data;
        std::uint32_t size;
    };
    std::vector<V> values;
};

struct RegCase {
    const char* name;
    Before before;
    std::vector<Op> ops;
};

void Prepare(const std::string& scratch, const Before& b) {
    IRegistry& reg = ContractRegistry();
    for (const char* k : b.keys) {
        RegKeyHolder base(reg);
        ASSERT_EQ(kErrorSuccess, reg.OpenKey(kCurrentUser, scratch.c_str(), kKeyAllAccess, base.Out()));
        RegKeyHolder made(reg);
        ASSERT_EQ(kErrorSuccess, reg.CreateKey(base.Get(), k, kKeyAllAccess, made.Out()));
    }
    for (const Before::V& v : b.values) {
        RegKeyHolder key(reg);
        const std::string path = *v.key ? scratch + "\\" + v.key : scratch;
        ASSERT_EQ(kErrorSuccess, reg.OpenKey(kCurrentUser, path.c_str(), kKeyAllAccess, key.Out()));
        ASSERT_EQ(kErrorSuccess, reg.SetValue(key.Get(), v.name, v.type, v.data, v.size));
    }
}

std::string RunRegistry(IRegistry& reg, const std::string& scratch, const std::vector<Op>& ops) {
    RegKey slots[8] = {};
    std::string out;
    for (const Op& op : ops) {
        RegKey parent = op.parent < 0 ? kCurrentUser : slots[op.parent];
        const std::string below = op.parent < 0 ? (*op.text ? scratch + "\\" + op.text : scratch) : op.text;
        long r = 0;
        std::string line;
        switch (op.kind) {
            case K::Open:
                r = reg.OpenKey(parent, below.c_str(), op.access, &slots[op.slot]);
                line = "open " + std::string(op.text);
                break;
            case K::Create:
                r = reg.CreateKey(parent, below.c_str(), op.access, &slots[op.slot]);
                line = "create " + std::string(op.text);
                break;
            case K::Set:
                r = reg.SetValue(slots[op.slot], op.text, op.type, op.data, op.size);
                line = "set " + std::string(op.text);
                break;
            case K::Query: {
                std::vector<unsigned char> buf(op.access + 1, 0xEE);
                std::uint32_t size = op.access, type = 0;
                r = reg.QueryValue(slots[op.slot], op.text, &type, op.access ? buf.data() : nullptr, &size);
                line = "query " + std::string(op.text);
                if (r == kErrorSuccess || r == kErrorMoreData) {
                    line += " type " + std::to_string(type) + " size " + std::to_string(size);
                    if (r == kErrorSuccess && op.access) line += " " + Hex(buf.data(), size);
                }
                break;
            }
            case K::Enum: {
                // Which values, not their order: Wine keeps values sorted by
                // name, Windows in the order they were first written, and the
                // call promises no order.
                std::vector<std::string> items;
                for (std::uint32_t i = 0; i < 10; ++i) {
                    char name[256];
                    std::vector<unsigned char> data(op.access + 1);
                    std::uint32_t nameSize = sizeof name, dataSize = op.access, type = 0;
                    r = reg.EnumValue(slots[op.slot], i, name, &nameSize, &type, data.data(), &dataSize);
                    std::string item = "[" + std::to_string(r);
                    if (r == kErrorSuccess) {
                        item += " " + std::string(name, nameSize) + " " + std::to_string(type) + " " +
                                Hex(data.data(), dataSize);
                    }
                    items.push_back(item + "]");
                    if (r != kErrorSuccess && r != kErrorMoreData) break;
                }
                std::sort(items.begin(), items.end());
                line = "enum";
                for (const std::string& item : items) line += " " + item;
                break;
            }
            case K::DelKey:
                r = reg.DeleteKey(op.slot < 0 ? kCurrentUser : slots[op.slot],
                                  op.slot < 0 ? (scratch + "\\" + op.text).c_str() : op.text);
                line = "delete key " + std::string(op.text);
                break;
            case K::DelVal:
                r = reg.DeleteValue(slots[op.slot], op.text);
                line = "delete value " + std::string(op.text);
                break;
            case K::Close:
                r = reg.CloseKey(slots[op.slot]);
                slots[op.slot] = 0;
                line = "close";
                break;
        }
        if (op.kind != K::Enum) line += " -> " + std::to_string(r);
        out += line + "\n";
    }
    for (RegKey& h : slots) {
        if (h) reg.CloseKey(h);
    }
    return out;
}

// Everything below the scratch key: keys, values with type and bytes.
std::string Snapshot(const std::string& scratch) {
#ifdef _WIN32
    std::string out;
    std::vector<std::string> stack{scratch};
    while (!stack.empty()) {
        const std::string path = stack.back();
        stack.pop_back();
        HKEY h = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) continue;
        out += "[" + path + "]\n";
        for (DWORD i = 0;; ++i) {
            char name[512];
            unsigned char data[4096];
            DWORD ns = sizeof name, ds = sizeof data, type = 0;
            if (RegEnumValueA(h, i, name, &ns, nullptr, &type, data, &ds) != ERROR_SUCCESS) break;
            out += std::string(name, ns) + " " + std::to_string(type) + " " + Hex(data, ds) + "\n";
        }
        for (DWORD i = 0;; ++i) {
            char name[512];
            DWORD ns = sizeof name;
            if (RegEnumKeyExA(h, i, name, &ns, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            stack.push_back(path + "\\" + std::string(name, ns));
        }
        RegCloseKey(h);
    }
    return out;
#else
    (void)scratch;
    return dynamic_cast<MemoryRegistry&>(ContractRegistry()).Dump();
#endif
}

const char kDword1[] = "\1\0\0\0";
const char kDword7[] = "\7\0\0\0";
const std::uint32_t kRead = kKeyRead;
const std::uint32_t kCreateOnly = kKeyCreateSubKey;

std::vector<RegCase> RegistryCases() {
    return {
        {"a write into a missing key fails as its open fails",
         {},
         {{K::Open, 0, "Missing", kKeyAllAccess}, {K::Open, 1, "Missing\\Deeper", kRead}}},
        {"a value written reads back, whole and through a short buffer",
         {{"A"}, {}},
         {{K::Open, 0, "A"},
          {K::Set, 0, "v", 0, kRegDword, kDword1, 4},
          {K::Query, 0, "V", 128},
          {K::Query, 0, "v", 2},
          {K::Query, 0, "v", 0},
          {K::Enum, 0, "", 128}}},
        {"a value of another type is replaced, a text keeps its count",
         {{"A"}, {{"A", "v", kRegSz, "abc", 4}, {"A", "t", kRegBinary, "\1\2", 2}}},
         {{K::Open, 0, "A"},
          {K::Query, 0, "v", 128},
          {K::Set, 0, "v", 0, kRegDword, kDword7, 4},
          {K::Set, 0, "t", 0, kRegSz, "NoSync", 7},
          {K::Query, 0, "v", 128},
          {K::Query, 0, "t", 128},
          {K::Query, 0, "t", 4}}},
        {"deleting a value works once",
         {{"A"}, {{"A", "v", kRegDword, kDword1, 4}}},
         {{K::Open, 0, "A"},
          {K::DelVal, 0, "V"},
          {K::DelVal, 0, "v"},
          {K::Query, 0, "v", 128},
          {K::DelVal, 0, "never"}}},
        {"a key with a subkey is not deleted; its leaf first, then it is",
         {{"P", "P\\C"}, {{"P\\C", "x", kRegDword, kDword1, 4}, {"P", "y", kRegDword, kDword7, 4}}},
         {{K::Open, 0, ""},
          {K::DelKey, 0, "P"},
          {K::Open, 1, "P\\C", kRead},
          {K::Query, 1, "x", 128},
          {K::Close, 1, ""},
          {K::DelKey, 0, "P\\C"},
          {K::Open, 2, "P\\C", kRead},
          {K::DelKey, 0, "p"},
          {K::Open, 3, "P", kRead},
          {K::DelKey, 0, "P"}}},
        {"a chain is made one key at a time and holds only what is written",
         {{"Base"}, {}},
         {{K::Open, 0, "Base"},
          {K::Create, 1, "One", kCreateOnly, 0, nullptr, 0, 0},
          {K::Create, 2, "Two", kCreateOnly, 0, nullptr, 0, 1},
          {K::Set, 2, "v", 0, kRegDword, kDword1, 4},
          {K::Open, 3, "Base\\One\\Two"},
          {K::Enum, 3, "", 128},
          {K::Set, 3, "v", 0, kRegDword, kDword1, 4},
          {K::Query, 3, "v", 128},
          {K::Open, 4, "Base\\One\\Two\\Three", kRead},
          {K::DelKey, 0, "One"},
          {K::Close, 3, ""},
          {K::Close, 2, ""},
          {K::Close, 1, ""}}},
        {"creating an existing key opens it with its values",
         {{"E"}, {{"E", "keep", kRegSz, "x", 2}}},
         {{K::Open, 0, ""},
          {K::Create, 1, "e", kKeyAllAccess, 0, nullptr, 0, 0},
          {K::Query, 1, "keep", 128},
          {K::Create, 2, "E\\New\\Deep", kKeyAllAccess, 0, nullptr, 0, 0},
          {K::Open, 3, "E\\New", kRead},
          {K::Enum, 3, "", 16}}},
        {"a read-only handle cannot write or delete a value",
         {{"R"}, {{"R", "v", kRegDword, kDword1, 4}}},
         {{K::Open, 0, "R", kRead},
          {K::Set, 0, "v", 0, kRegDword, kDword7, 4},
          {K::DelVal, 0, "v"},
          {K::Query, 0, "v", 128}}},
        {"a deleted key comes back empty",
         {{"D"}, {{"D", "old", kRegDword, kDword1, 4}}},
         {{K::Open, 0, ""},
          {K::DelKey, 0, "D"},
          {K::Create, 1, "D", kKeyAllAccess, 0, nullptr, 0, 0},
          {K::Query, 1, "old", 128},
          {K::Enum, 1, "", 128}}},
        {"enumeration shows the writes over the values that were there",
         {{"N"},
          {{"N", "x", kRegDword, kDword1, 4},
           {"N", "y", kRegDword, kDword1, 4},
           {"N", "z", kRegSz, "zz", 3}}},
         {{K::Open, 0, "N"},
          {K::DelVal, 0, "y"},
          {K::Set, 0, "w", 0, kRegBinary, "\0", 1},
          {K::Set, 0, "X", 0, kRegDword, kDword7, 4},
          {K::Enum, 0, "", 128},
          {K::Enum, 0, "", 2}}},
        {"the default value is the empty name",
         {{"F"}, {}},
         {{K::Open, 0, "F"},
          {K::Query, 0, "", 128},
          {K::Set, 0, "", 0, kRegSz, "1", 2},
          {K::Query, 0, "", 128},
          {K::DelVal, 0, ""},
          {K::Query, 0, "", 128}}},
    };
}

// Counts the keys the overlay opens on the system, by path, and every
// changing call that reaches it.
class SystemSide : public ForwardingRegistry {
public:
    using ForwardingRegistry::ForwardingRegistry;
    std::map<std::string, int> opens;
    int changes = 0;

protected:
    void Before(const RegistryCall& c) override {
        using O = RegistryCall::Op;
        if (c.op == O::Open) ++opens[LowerAscii(c.name ? c.name : "")];
        if (c.op == O::Create || c.op == O::Set || c.op == O::DeleteKey || c.op == O::DeleteValue) ++changes;
    }
};

TEST(OverlayContract, RegistryAnswersAsTheSystemDoesAndChangesNothing) {
    for (const RegCase& c : RegistryCases()) {
        SCOPED_TRACE(c.name);
        ScratchKey s;
        Prepare(s.Path(), c.before);
        const std::string before = Snapshot(s.Path());
        ChangeRecord record;
        const int tag = 7;
        std::string dry;
        {
            SystemSide system(ContractRegistry());
            OverlayRegistry overlay(system, Probe(), record, tag);
            dry = RunRegistry(overlay, s.Path(), c.ops);
            EXPECT_EQ(0, overlay.OpenHandles());
            EXPECT_EQ(0, system.changes);
            // A key is read once for its state and values; a write to it
            // may ask once more for the right to write.
            for (const auto& [path, n] : system.opens) {
                SCOPED_TRACE(path);
                EXPECT_LE(n, 2);
            }
        }
        EXPECT_EQ(before, Snapshot(s.Path()));
        const std::string real = RunRegistry(ContractRegistry(), s.Path(), c.ops);
        EXPECT_EQ(real, dry);
        for (const RecordedChange& rc : record.changes) EXPECT_EQ(tag, rc.tag);
    }
}

// The record holds every changing call in order with its answer; only those
// that succeeded and changed something are effective.
TEST(OverlayContract, RecordListsEveryChangingCallAndWhichTookEffect) {
    ScratchKey s;
    Prepare(s.Path(), Before{{"Base", "P", "P\\C"}, {{"Base", "v", kRegDword, kDword1, 4}}});
    ChangeRecord record;
    const int tag = 0;
    OverlayRegistry overlay(ContractRegistry(), Probe(), record, tag);
    RunRegistry(overlay, s.Path(),
                {{K::Open, 0, "Base"},
                 {K::Create, 1, "Base", kKeyAllAccess},
                 {K::Create, 2, "New", kKeyAllAccess, 0, nullptr, 0, 0},
                 {K::Set, 0, "v", 0, kRegDword, kDword7, 4},
                 {K::DelVal, 0, "gone"},
                 {K::Open, 3, "Missing", kKeyAllAccess},
                 {K::DelKey, -1, "P"}});
    struct Row {
        ChangeKind kind;
        std::string key, value;
        long result;
        bool effective, priorPresent;
    };
    const std::vector<Row> expected = {
        {ChangeKind::CreateKey, s.Path() + "\\Base", "", 0, false, true},
        {ChangeKind::CreateKey, s.Path() + "\\Base\\New", "", 0, true, false},
        {ChangeKind::SetValue, s.Path() + "\\Base", "v", 0, true, true},
        {ChangeKind::DeleteValue, s.Path() + "\\Base", "gone", kErrorFileNotFound, false, false},
        {ChangeKind::OpenForChange, s.Path() + "\\Missing", "", kErrorFileNotFound, false, false},
        {ChangeKind::DeleteKey, s.Path() + "\\P", "", kErrorAccessDenied, false, true},
    };
    ASSERT_EQ(expected.size(), record.changes.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const RecordedChange& c = record.changes[i];
        EXPECT_EQ(expected[i].kind, c.kind);
        EXPECT_EQ(kCurrentUser, c.root);
        EXPECT_EQ(expected[i].key, c.key);
        EXPECT_EQ(expected[i].value, c.value);
        EXPECT_EQ(expected[i].result, c.result);
        EXPECT_EQ(expected[i].effective, c.effective);
        EXPECT_EQ(expected[i].priorPresent, c.priorPresent);
    }
    EXPECT_EQ(std::vector<std::uint8_t>({1, 0, 0, 0}), record.changes[2].priorData);
    EXPECT_EQ(std::vector<std::uint8_t>({7, 0, 0, 0}), record.changes[2].data);
    const auto effective = record.EffectiveRegistryChanges();
    ASSERT_EQ(2u, effective.size());
    EXPECT_EQ(&record.changes[1], effective[0]);
    EXPECT_EQ(&record.changes[2], effective[1]);
}

// However often a run opens, reads and writes one key, the system is asked
// for it once: its state and its values are held from the first touch.
TEST(OverlayContract, EachKeyIsReadFromTheSystemOnce) {
    ScratchKey s;
    Prepare(s.Path(), Before{{"K"}, {{"K", "v", kRegDword, kDword1, 4}, {"K", "t", kRegSz, "abc", 4}}});
    std::vector<Op> ops;
    for (int round = 0; round < 3; ++round) {
        ops.push_back({K::Open, 0, "K"});
        ops.push_back({K::Query, 0, "v", 128});
        ops.push_back({K::Query, 0, "t", 128});
        ops.push_back({K::Enum, 0, "", 128});
        ops.push_back({K::Set, 0, "v", 0, kRegDword, kDword7, 4});
        ops.push_back({K::Query, 0, "v", 128});
        ops.push_back({K::Close, 0, ""});
        ops.push_back({K::Open, 1, "K\\Missing", kRead});
    }
    ChangeRecord record;
    const int tag = 0;
    SystemSide system(ContractRegistry());
    OverlayRegistry overlay(system, Probe(), record, tag);
    const std::string dry = RunRegistry(overlay, s.Path(), ops);
    EXPECT_EQ(1, system.opens[LowerAscii(s.Path() + "\\K")]);
    EXPECT_EQ(1, system.opens[LowerAscii(s.Path() + "\\K\\Missing")]);
    EXPECT_EQ(0, system.changes);
    // Each round after the first reads what the one before wrote, as the
    // system does.
    const std::string first = "query v type 4 size 4 01000000 -> 0";
    EXPECT_EQ(dry.find(first), dry.rfind(first));
    EXPECT_EQ(RunRegistry(ContractRegistry(), s.Path(), ops), dry);
}

// Overlays of one command share what the system held: the second reads no
// key again, and sees the system's state, not the first one's writes.
TEST(OverlayContract, OverlaysSharingTheHeldStateReadEachKeyOnceAndKeepTheirWrites) {
    ScratchKey s;
    Prepare(s.Path(), Before{{"K"}, {{"K", "v", kRegDword, kDword1, 4}}});
    const std::vector<Op> write = {{K::Open, 0, "K"}, {K::Set, 0, "v", 0, kRegDword, kDword7, 4}, {K::Query, 0, "v", 128}};
    const std::vector<Op> read = {{K::Open, 0, "K", kRead}, {K::Query, 0, "v", 128}};
    ChangeRecord record;
    const int tag = 0;
    SystemSide system(ContractRegistry());
    OverlayRegistry first(system, Probe(), record, tag);
    OverlayRegistry second(system, Probe(), record, tag, first.Held());
    EXPECT_NE(std::string::npos, RunRegistry(first, s.Path(), write).find("07000000"));
    const std::string seen = RunRegistry(second, s.Path(), read);
    EXPECT_EQ(RunRegistry(ContractRegistry(), s.Path(), read), seen);
    EXPECT_NE(std::string::npos, seen.find("01000000"));
    EXPECT_EQ(1, system.opens[LowerAscii(s.Path() + "\\K")]);
    EXPECT_EQ(0, system.changes);
}

// --- services ---

enum class S { QueryFixed, QueryNamed, SetExplicit, SetOnly, Stop, Start };

struct SvcCase {
    const char* name;
    std::uint32_t startType;
    bool running;
    std::size_t padding;
    std::vector<std::pair<S, std::uint32_t>> ops;
};

std::string RunServices(IServiceControl& sc, const std::function<long()>& lastError,
                        const std::string& name, const std::vector<std::pair<S, std::uint32_t>>& ops,
                        const TestService* settle) {
    ScHandleHolder manager(sc, sc.OpenManager(nullptr, nullptr, kScManagerAllAccess));
    ScHandleHolder service(sc, manager ? sc.OpenNamedService(manager.Get(), name.c_str(), kServiceAllAccess) : 0);
    if (!service) return "not opened";
    std::string out;
    for (const auto& [op, arg] : ops) {
        bool ok = false;
        std::string line;
        switch (op) {
            case S::QueryFixed:
            case S::QueryNamed: {
                std::uint32_t needed = 0;
                std::vector<unsigned char> buf(op == S::QueryFixed ? 1024 : 8192);
                auto* rec = reinterpret_cast<ServiceConfig*>(buf.data());
                ok = sc.QueryConfig(service.Get(), rec, static_cast<std::uint32_t>(buf.size()), &needed);
                line = "query";
                if (ok) line += " start " + std::to_string(rec->dwStartType);
                break;
            }
            case S::SetExplicit: {
                std::vector<unsigned char> buf(8192);
                auto* rec = reinterpret_cast<ServiceConfig*>(buf.data());
                std::uint32_t needed = 0;
                if (!sc.QueryConfig(service.Get(), rec, 8192, &needed)) return out + "unreadable";
                ok = sc.ChangeConfig(service.Get(), rec->dwServiceType, arg, rec->dwErrorControl,
                                     rec->lpBinaryPathName, rec->lpLoadOrderGroup, nullptr,
                                     rec->lpDependencies, rec->lpServiceStartName, nullptr,
                                     rec->lpDisplayName);
                line = "set " + std::to_string(arg);
                break;
            }
            case S::SetOnly:
                ok = sc.ChangeConfig(service.Get(), kServiceNoChange, arg, kServiceNoChange, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                line = "set only " + std::to_string(arg);
                break;
            case S::Stop: {
                ServiceStatus status{};
                ok = sc.ControlService(service.Get(), kServiceControlStop, &status);
                line = "stop";
                // The system takes a moment to stop; the overlay stops at once.
                if (ok && settle) settle->WaitStopped();
                break;
            }
            case S::Start:
                ok = sc.StartNamed(service.Get(), 0, nullptr);
                line = "start";
                break;
        }
        line += ok ? " ok" : " failed " + std::to_string(lastError());
        out += line + "\n";
    }
    return out;
}

TEST(OverlayContract, ServicesAnswerAsTheManagerDoesAndChangeNothing) {
    const std::vector<SvcCase> cases = {
        {"on demand, stopped", kServiceDemandStart, false, 0,
         {{S::QueryFixed, 0}, {S::SetExplicit, kServiceDisabled}, {S::QueryFixed, 0}, {S::Stop, 0},
          {S::Start, 0}}},
        {"disabled, stopped", kServiceDisabled, false, 0,
         {{S::Start, 0}, {S::SetOnly, kServiceBootStart}, {S::SetOnly, 5}, {S::SetOnly, kServiceAutoStart},
          {S::QueryFixed, 0}}},
        {"on demand, running", kServiceDemandStart, true, 0,
         {{S::Start, 0}, {S::SetExplicit, kServiceDisabled}, {S::Start, 0}, {S::Stop, 0}, {S::Stop, 0},
          {S::QueryNamed, 0}}},
        {"a configuration larger than the fixed buffer", kServiceDemandStart, false, 1100,
         {{S::QueryFixed, 0}, {S::QueryNamed, 0}, {S::SetOnly, kServiceDisabled}, {S::QueryNamed, 0}}},
    };
    for (const SvcCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestService svc(c.startType, c.padding);
        ASSERT_TRUE(svc.Installed());
        if (c.running) {
            ASSERT_TRUE(svc.Run());
        }
        const qltest::ServiceFields before = svc.Fields();
        ChangeRecord record;
        const int tag = 3;
        OverlayServices overlay(ContractServices(), Probe(), record, tag, SystemLastError);
        const std::string dry =
            RunServices(overlay, [&] { return overlay.LastError(); }, svc.Name(), c.ops, nullptr);
        EXPECT_EQ(before, svc.Fields());
        EXPECT_EQ(c.running, svc.IsRunning());
        const std::string real = RunServices(ContractServices(), SystemLastError, svc.Name(), c.ops, &svc);
        EXPECT_EQ(real, dry);
        for (const RecordedChange& rc : record.changes) {
            EXPECT_EQ(tag, rc.tag);
            EXPECT_TRUE(IsServiceChange(rc.kind));
        }
    }
}

// A service the manager is starting or stopping, or whose state cannot be
// read, takes no stop: the overlay answers as the manager answers a control
// it cannot accept; a start finds one starting or still stopping running
// already. Neither call takes effect, and the service is left as it is.
TEST(OverlayContract, AServiceBetweenStatesTakesNoStopNorStart) {
    class StateIs : public IStateProbe {
    public:
        explicit StateIs(std::uint32_t state) : m_state(state) {}
        std::uint32_t ServiceState(const char*) override { return m_state; }
        int SubkeyCount(RegKey, const char*) override { return -1; }

    private:
        std::uint32_t m_state;
    };
    TestService svc(kServiceDemandStart);
    ASSERT_TRUE(svc.Installed());
    for (std::uint32_t state : {kStateStartPending, kStateStopPending, kStateUnknown}) {
        SCOPED_TRACE(state);
        StateIs probe(state);
        ChangeRecord record;
        const int tag = 0;
        OverlayServices overlay(ContractServices(), probe, record, tag, SystemLastError);
        const std::string out = RunServices(overlay, [&] { return overlay.LastError(); }, svc.Name(),
                                            {{S::Stop, 0}, {S::Start, 0}}, nullptr);
        const std::string refused = " failed " + std::to_string(kErrorServiceCannotAcceptControl) + "\n";
        const std::string start = state == kStateStartPending || state == kStateStopPending
                                      ? "start failed " + std::to_string(kErrorServiceAlreadyRunning) + "\n"
                                      : "start" + refused;
        EXPECT_EQ("stop" + refused + start, out);
        for (const RecordedChange& c : record.changes) EXPECT_FALSE(c.effective);
        EXPECT_FALSE(svc.IsRunning());
    }
}

}  // namespace
