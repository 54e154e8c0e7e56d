// Fuzzes the registry primitives and the whole engine over in-memory stand-ins
// whose contents, refusals and injected failures come from the input: keys
// along the catalog's real paths and random ones, random value names, values
// of any type and of 0..300 bytes, services in any state. After every call no
// key or service handle may be left open; a few properties that hold for any
// registry content are checked on the way. A violation aborts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/service_manager.h"
#include "engine/tweak_engine.h"
#include "platform/memory/memory_platform.h"

using namespace ql;

namespace {

[[noreturn]] void Violation(const char* what) {
    std::fprintf(stderr, "engine_registry_fuzz: %s\n", what);
    std::abort();
}

const RegKey kRoots[] = {kClassesRoot, kCurrentUser, kLocalMachine, kUsers};

struct Place {
    RegKey root;
    std::string key, name;
};

struct Vocabulary {
    std::vector<Place> values;  // every value the catalog reads, writes or deletes
    std::vector<std::string> paths;
    std::vector<std::string> names;
    std::vector<std::string> services;
};

void AddPathAndParents(std::set<std::string>& paths, const std::string& path) {
    paths.insert(path);
    for (std::size_t i = path.find('\\'); i != std::string::npos; i = path.find('\\', i + 1)) {
        paths.insert(path.substr(0, i));
    }
}

// Every key, value and service the catalog names, and every key above them.
const Vocabulary& Words() {
    static const Vocabulary words = [] {
        std::set<std::string> paths, names, services;
        std::vector<Place> values;
        auto place = [&](RegKey root, const char* k, const char* n) {
            values.push_back(Place{root, k, n});
        };
        auto key = [&](const char* p) {
            if (p) AddPathAndParents(paths, p);
        };
        auto name = [&](const char* n) {
            if (n) names.insert(n);
        };
        for (TweakId id = -1; id <= 30; ++id) {
            if (const ValueWrite* w = FindApplyWrite(id)) place(w->root, w->key, w->value);
            if (const ValueWrite* w = FindRestoreWrite(id)) place(w->root, w->key, w->value);
            if (const ValueCompare* c = FindQueryCompare(id)) place(c->root, c->key, c->value);
            if (const ValueRef* r = FindQueryAbsence(id)) place(r->root, r->key, r->value);
            if (const ValueRef* r = FindRestoreDeletion(id)) place(r->root, r->key, r->value);
            if (const ServiceTweak* s = FindServiceTweak(id)) services.insert(s->name);
        }
        place(kCurrentUser, catalog::kRunKey, catalog::kRunValue);
        place(kClassesRoot, catalog::kMessengerServerKey, "");
        place(kCurrentUser, catalog::kPschedKeyLocal, catalog::kPschedValue);
        place(kCurrentUser, catalog::kPschedKeyLokal, catalog::kPschedValue);
        place(kLocalMachine, catalog::kWindowsNtKey, catalog::kSystemRootValue);
        place(kLocalMachine, catalog::kOfficeInstallKey, catalog::kOfficeInstallValue);
        for (const char* n : catalog::kOfficeValues) {
            place(kCurrentUser, catalog::kOfficeKeyUser, n);
            place(kUsers, catalog::kOfficeKeyDefault, n);
        }
        for (const Place& v : values) key(v.key.c_str()), name(v.name.c_str());
        key(catalog::kPschedBase);
        key(catalog::kOfficePolicyBaseUser);
        key(catalog::kOfficePolicyBaseDefault);
        key(catalog::kAlexaParent);
        services.insert("NoSuchService");
        return Vocabulary{values,
                          {paths.begin(), paths.end()},
                          {names.begin(), names.end()},
                          {services.begin(), services.end()}};
    }();
    return words;
}

class Run {
public:
    Run(const std::uint8_t* data, std::size_t size) : m_in(data, size) {}

    void Go() {
        if (m_in.ConsumeBool()) FillWindowsXp();
        m_p.system.suiteMask = m_in.ConsumeIntegral<std::uint16_t>();
        m_p.system.versionQueryFails = m_in.ConsumeBool();
        m_p.system.startSucceeds = m_in.ConsumeBool();
        if (m_in.ConsumeBool()) m_p.system.accounts.insert(catalog::kSupportAccount);
        for (int step = 0; step < 200 && m_in.remaining_bytes() > 0; ++step) {
            Step();
            if (m_p.registry.OpenHandles() != 0) Violation("a registry key was left open");
            if (m_p.services.OpenHandles() != 0) Violation("a service handle was left open");
        }
    }

private:
    // Every key the catalog names, Messenger installed, the Windows folder
    // known: a start from which most paths of the engine are one step away.
    void FillWindowsXp() {
        for (const Place& v : Words().values) m_p.registry.CreatePath(v.root, v.key);
        m_p.registry.PutString(kClassesRoot, catalog::kMessengerServerKey, "",
                               "C:\\Programme\\Messenger\\msmsgs.exe");
        m_p.registry.PutString(kLocalMachine, catalog::kWindowsNtKey, catalog::kSystemRootValue,
                               "C:\\WINDOWS");
        for (const ServiceTweak* s : {FindServiceTweak(9), FindServiceTweak(10), FindServiceTweak(11),
                                      FindServiceTweak(12), FindServiceTweak(25)}) {
            m_p.services.Install(s->name, kServiceAutoStart, true);
        }
    }
    const Place& PickPlace() {
        const auto& values = Words().values;
        return values[m_in.ConsumeIntegralInRange<std::size_t>(0, values.size() - 1)];
    }
    RegKey PickRoot() {
        if (m_in.ConsumeIntegralInRange(0, 31) == 0) return m_in.ConsumeIntegral<std::uint32_t>();
        return m_in.PickValueInArray(kRoots);
    }
    std::string PickPath() {
        const auto& paths = Words().paths;
        switch (m_in.ConsumeIntegralInRange(0, 3)) {
            case 0: return m_in.ConsumeRandomLengthString(64);
            case 1: return paths[m_in.ConsumeIntegralInRange<std::size_t>(0, paths.size() - 1)] +
                           "\\" + m_in.ConsumeRandomLengthString(16);
            default: return paths[m_in.ConsumeIntegralInRange<std::size_t>(0, paths.size() - 1)];
        }
    }
    std::string PickName() {
        const auto& names = Words().names;
        if (m_in.ConsumeIntegralInRange(0, 3) == 0) return m_in.ConsumeRandomLengthString(32);
        return names[m_in.ConsumeIntegralInRange<std::size_t>(0, names.size() - 1)];
    }
    std::string PickService() {
        const auto& services = Words().services;
        if (m_in.ConsumeIntegralInRange(0, 7) == 0) return m_in.ConsumeRandomLengthString(16);
        return services[m_in.ConsumeIntegralInRange<std::size_t>(0, services.size() - 1)];
    }
    std::uint32_t PickType() {
        static const std::uint32_t kTypes[] = {0, kRegSz, 2, kRegBinary, kRegDword, 7, 11};
        if (m_in.ConsumeBool()) return m_in.ConsumeIntegral<std::uint32_t>();
        return m_in.PickValueInArray(kTypes);
    }
    std::vector<std::uint8_t> PickData() {
        return m_in.ConsumeBytes<std::uint8_t>(m_in.ConsumeIntegralInRange<std::size_t>(0, 300));
    }
    TweakId PickId() {
        if (m_in.ConsumeIntegralInRange(0, 15) == 0) return m_in.ConsumeIntegral<std::int32_t>();
        return m_in.ConsumeIntegralInRange<TweakId>(-2, 30);
    }

    int TotalRegistryCalls() const {
        int n = 0;
        for (int op = 0; op < static_cast<int>(MemoryRegistry::Op::kCount); ++op) {
            n += m_p.registry.Calls(static_cast<MemoryRegistry::Op>(op));
        }
        return n;
    }

    // What one engine operation did, to compare with what it may do.
    struct Trace {
        int registryCalls;
        std::size_t serviceCalls, events, shown, sleeps, starts;
    };
    Trace Now() const {
        return Trace{TotalRegistryCalls(),      m_p.services.Log().size(), m_p.system.events.size(),
                     m_p.prompts.shown.size(), m_p.system.sleeps.size(),  m_p.system.starts.size()};
    }

    void Operation(int which, TweakId id) {
        const bool inCatalog = FindCatalogEntry(id) != nullptr;
        MemoryRegistry::Value server;
        const bool hasServer =
            m_p.registry.Get(kClassesRoot, catalog::kMessengerServerKey, "", &server);
        m_p.registry.ClearLog();
        const std::size_t serviceLogBefore = m_p.services.Log().size();
        const Trace before = Now();
        bool result = false;
        switch (which) {
            case 0: result = m_engine.ApplyTweak(id); break;
            case 1: result = m_engine.QueryTweak(id); break;
            default: result = m_engine.RestoreTweak(id); break;
        }
        const Trace after = Now();
        if (!inCatalog) {
            if (result) Violation("an id outside the catalog gave true");
            if (after.registryCalls != before.registryCalls ||
                after.serviceCalls != before.serviceCalls || after.events != before.events) {
                Violation("an id outside the catalog touched the system");
            }
        }
        if (after.shown != before.shown && !(which == 2 && id == 14)) {
            Violation("a message was shown by an operation that has none");
        }
        if (which == 1) CheckReadOnly(serviceLogBefore);
        if (which == 0 && id == 15 &&
            (after.sleeps != before.sleeps + 1 || m_p.system.sleeps.back() != 10000)) {
            Violation("the Messenger removal was not followed by its wait");
        }
        if (which == 0 && id == 15 && after.starts != before.starts) {
            const MemorySystem::Start& s = m_p.system.starts.back();
            if (s.parameters.find(s.directory + "\\INF\\msmsgs.inf") == std::string::npos) {
                Violation("the removal's parameters do not name the Windows folder");
            }
        }
        if (which == 2 && id == 14) CheckRunEntry(hasServer, server);
    }

    void CheckReadOnly(std::size_t serviceLogBefore) {
        if (!m_p.registry.Log().empty()) Violation("a query changed the registry");
        const auto& log = m_p.services.Log();
        for (std::size_t i = serviceLogBefore; i < log.size(); ++i) {
            if (log[i] != "manager" && log[i].rfind("open ", 0) != 0 &&
                log[i].rfind("query ", 0) != 0) {
                Violation("a query changed a service");
            }
        }
    }

    // Whatever the registration holds, the start entry is the path and zeros.
    void CheckRunEntry(bool hadServer, const MemoryRegistry::Value& server) {
        bool written = false;
        for (const std::string& line : m_p.registry.Log()) {
            if (line.rfind("set HKCU\\", 0) == 0 && line.find("[MSMSGS]") != std::string::npos) {
                written = true;
            }
        }
        if (!written) return;
        if (!hadServer) Violation("a start entry was written without a registration");
        MemoryRegistry::Value entry;
        if (!m_p.registry.Get(kCurrentUser, catalog::kRunKey, catalog::kRunValue, &entry)) {
            Violation("the written start entry is gone");
        }
        if (entry.data.size() != 128 || entry.type != kRegSz) Violation("start entry is not 128 bytes");
        const auto zero = std::find(entry.data.begin(), entry.data.end(), 0);
        if (zero == entry.data.end()) Violation("start entry has no terminating zero");
        for (auto it = zero; it != entry.data.end(); ++it) {
            if (*it != 0) Violation("start entry carries bytes after its text");
        }
        const std::string text(entry.data.begin(), zero);
        const std::string source(server.data.begin(), server.data.end());
        if (source.compare(0, text.size(), text) != 0) Violation("start entry is not the path read");
    }

    void Step() {
        MemoryRegistry& reg = m_p.registry;
        MemoryServices& sc = m_p.services;
        const int choice = m_in.ConsumeIntegralInRange(0, 23);
        // QL_FUZZ_TRACE=1 names each step, for reading a crash input.
        static const bool trace = std::getenv("QL_FUZZ_TRACE") != nullptr;
        if (trace) std::fprintf(stderr, "step %d\n", choice);
        switch (choice) {
            case 0: case 1: {  // a value, anywhere
                const RegKey root = m_in.PickValueInArray(kRoots);
                const std::string path = PickPath(), name = PickName();
                reg.Put(root, path, name, PickType(), PickData());
                break;
            }
            case 2: reg.CreatePath(m_in.PickValueInArray(kRoots), PickPath()); break;
            case 20: {  // a value where the catalog looks, of any type and size
                const Place& v = PickPlace();
                reg.Put(v.root, v.key, v.name, PickType(), PickData());
                break;
            }
            case 21: {  // a small number where the catalog looks, so comparisons can match
                const Place& v = PickPlace();
                reg.PutDword(v.root, v.key, v.name, m_in.ConsumeIntegralInRange<std::uint32_t>(0, 3));
                break;
            }
            case 3: {
                const RegKey root = m_in.PickValueInArray(kRoots);
                reg.RefuseAccess(root, PickPath(), m_in.ConsumeIntegral<std::uint32_t>());
                break;
            }
            case 4: {
                const auto op = static_cast<MemoryRegistry::Op>(m_in.ConsumeIntegralInRange<int>(
                    0, static_cast<int>(MemoryRegistry::Op::kCount) - 1));
                reg.FailCall(op, m_in.ConsumeIntegralInRange(0, 12),
                             m_in.PickValueInArray({kErrorAccessDenied, kErrorFileNotFound,
                                                    kErrorMoreData, kErrorInvalidHandle}));
                break;
            }
            case 5: {
                const std::string name = PickService();
                MemoryServices::Service& s =
                    sc.Install(name, m_in.ConsumeIntegralInRange<std::uint32_t>(0, 4),
                               m_in.ConsumeBool());
                s.refuseOpen = m_in.ConsumeIntegralInRange(0, 7) == 0;
                if (m_in.ConsumeIntegralInRange(0, 7) == 0) {
                    s.binaryPath.assign(m_in.ConsumeIntegralInRange<std::size_t>(0, 1100), 'x');
                }
                if (m_in.ConsumeBool()) s.dependencies = m_in.ConsumeRandomLengthString(40);
                break;
            }
            case 6: sc.Uninstall(PickService()); break;
            case 7: {
                if (m_in.ConsumeIntegralInRange(0, 3) == 0) {
                    sc.RefuseManager(m_in.ConsumeBool());
                    break;
                }
                const auto op = static_cast<MemoryServices::Op>(m_in.ConsumeIntegralInRange<int>(
                    0, static_cast<int>(MemoryServices::Op::kCount) - 1));
                sc.FailCall(op, m_in.ConsumeIntegralInRange(0, 6));
                break;
            }
            case 8: {
                const std::vector<std::uint8_t> data = PickData();
                const RegKey root = PickRoot();
                const std::string path = PickPath(), name = PickName();
                if (!m_engine.SetRegistryValue(root, path.c_str(), name.c_str(), data.data(),
                                               PickType(), static_cast<std::uint32_t>(data.size()))) {
                    Violation("SetRegistryValue reported false");
                }
                break;
            }
            case 9: {
                const RegKey root = PickRoot();
                const std::string path = PickPath(), name = PickName();
                static const std::uint32_t kKinds[] = {kRegSz, kRegBinary, kRegDword, 0, 2};
                const std::uint32_t kind = m_in.ConsumeBool() ? m_in.PickValueInArray(kKinds)
                                                              : m_in.ConsumeIntegral<std::uint32_t>();
                const std::uint32_t number = m_in.ConsumeIntegral<std::uint32_t>();
                const bool withText = m_in.ConsumeBool();
                const std::string text = m_in.ConsumeRandomLengthString(140);
                const RegStatus s = m_engine.CompareRegistryValue(
                    root, path.c_str(), name.c_str(), kind, number, withText ? text.c_str() : nullptr);
                if (s != RegStatus::Differs && s != RegStatus::Matches && s != RegStatus::Missing) Violation("RegStatus out of range");
                if (kind != kRegSz && kind != kRegBinary && kind != kRegDword && s != RegStatus::Differs &&
                    s != RegStatus::Missing) {
                    Violation("an unknown kind matched");
                }
                break;
            }
            case 10: {
                const RegKey root = PickRoot();
                const std::string parent = PickPath(), sub = PickName();
                m_engine.DeleteRegistryKey(root, parent.c_str(), sub.c_str());
                break;
            }
            case 11: {
                const RegKey root = PickRoot();
                const std::string path = PickPath(), name = PickName();
                m_engine.DeleteRegistryValue(root, path.c_str(), name.c_str());
                break;
            }
            case 12: {
                const RegKey root = PickRoot();
                const std::string path = PickPath();
                std::vector<std::string> names(m_in.ConsumeIntegralInRange<std::size_t>(0, 8));
                for (auto& n : names) n = m_in.ConsumeBool() ? PickName() : PickPath();
                std::vector<const char*> list;
                for (const auto& n : names) list.push_back(n.c_str());
                list.push_back(nullptr);
                m_engine.CreateKeyChain(root, path.c_str(), list.data());
                break;
            }
            case 13: {
                CServiceManager services;
                const std::string name = PickService();
                switch (m_in.ConsumeIntegralInRange(0, 3)) {
                    case 0: services.StartNamedService(name.c_str()); break;
                    case 1: services.StopNamedService(name.c_str()); break;
                    case 2:
                        services.SetStartType(static_cast<StartType>(m_in.ConsumeIntegralInRange<std::uint32_t>(0, 4)),
                                              name.c_str());
                        break;
                    default:
                        if (services.GetStartType(name.c_str()) > StartType::Unknown) {
                            Violation("start type out of range");
                        }
                        break;
                }
                break;
            }
            case 14: {
                const int g = m_engine.GetWindowsEdition();
                if (g < -1 || g > 2) Violation("edition code out of range");
                m_engine.SupportAccountExists();
                m_engine.IsOfficeXpInstalled();
                break;
            }
            default: Operation(m_in.ConsumeIntegralInRange(0, 2), PickId()); break;  // 15-19, 22, 23
        }
    }

    FuzzedDataProvider m_in;
    MemoryPlatform m_p;
    CTweakEngine m_engine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run(data, size).Go();
    return 0;
}
