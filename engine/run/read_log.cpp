/*
 * Lets a query run against the real platform while keeping a list of the places it looked at.
 * Three wrappers stand in front of the registry, service and system seams; each passes its calls
 * on with arguments and results unchanged. The registry wrapper must remember which path belongs
 * to which open handle, because a value read arrives with only a handle and a name. All wrappers
 * report to one list through Note, which drops repeats. They hold plain references, so the wrapped
 * seams must outlive the log.
 */
#include "engine/run/read_log.h"

#include "base/names.h"

namespace qlcli {

namespace {

// A root in any view: the view is part of the place.
bool IsRoot(ql::RegKey k) { return ql::IsRoot(k); }

// Adds the parts of b to a, one backslash before each unless nothing stands in front. Parts X and
// Y give "X\Y" on an empty a and "S\X\Y" on "S". A null b leaves a as it is.
std::string Join(const std::string& a, const char* b) {
    std::string joined = a;
    for (const std::string& part : ql::SplitKeyPath(b ? b : "")) joined += joined.empty() ? part : "\\" + part;
    return joined;
}

}  // namespace

// Opening a key is not evidence in itself: a successful open only files the handle, and the place
// is noted once a value is read through it.
class ReadLog::Registry : public ql::IRegistry {
public:
    Registry(ql::IRegistry& inner, ReadLog& log) : m_inner(inner), m_log(log) {}
    long OpenKey(ql::RegKey parent, const char* path, std::uint32_t access, ql::RegKey* out) override {
        ReadPlace p;
        // A parent that was never filed has no known path, so the call goes on without a note. The
        // new handle stays unfiled too, and so does whatever is opened below it.
        if (!PlaceOf(parent, &p)) return m_inner.OpenKey(parent, path, access, out);
        p.key = Join(p.key, path);
        const long r = m_inner.OpenKey(parent, path, access, out);
        if (r == ql::kErrorSuccess) {
            // Assignment rather than insert, so a handle number the system gives out again takes
            // its new path.
            m_open[*out] = p;
        } else {
            // Stands for every failing code, not only for a key that does not exist.
            p.kind = ReadPlace::Kind::MissingKey;
            m_log.Note(p);
        }
        return r;
    }
    long CreateKey(ql::RegKey parent, const char* name, std::uint32_t access, ql::RegKey* out) override {
        return m_inner.CreateKey(parent, name, access, out);
    }
    long SetValue(ql::RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override {
        return m_inner.SetValue(key, name, type, data, size);
    }
    // Notes the place before the call and whatever it returns, so a missing value is evidence too.
    // The usual pair of calls, first for the size and then for the data, ends up as one place
    // because Note drops the second.
    long QueryValue(ql::RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override {
        ReadPlace p;
        if (PlaceOf(key, &p)) {
            p.name = name ? name : "";
            m_log.Note(p);
        }
        return m_inner.QueryValue(key, name, type, data, size);
    }
    long EnumValue(ql::RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override {
        return m_inner.EnumValue(key, index, name, nameSize, type, data, dataSize);
    }
    long DeleteKey(ql::RegKey parent, const char* subkey) override { return m_inner.DeleteKey(parent, subkey); }
    bool TwoViews() override { return m_inner.TwoViews(); }
    long DeleteValue(ql::RegKey key, const char* name) override { return m_inner.DeleteValue(key, name); }
    long CloseKey(ql::RegKey key) override {
        // Forgotten before the close, as the number may come back for another key; a stale entry
        // would then give the wrong path.
        m_open.erase(key);
        return m_inner.CloseKey(key);
    }

private:
    // For a root only the root field is set, so callers pass a fresh ReadPlace whose key is still
    // empty. On false, p is untouched.
    bool PlaceOf(ql::RegKey key, ReadPlace* p) const {
        if (IsRoot(key)) {
            p->root = key;
            return true;
        }
        auto it = m_open.find(key);
        if (it == m_open.end()) return false;
        *p = it->second;
        return true;
    }

    ql::IRegistry& m_inner;
    ReadLog& m_log;
    // Open handles with their root and full path; roots are never entered, as PlaceOf knows them
    // by themselves.
    std::map<ql::RegKey, ReadPlace> m_open;
};

class ReadLog::Services : public ql::IServiceControl {
public:
    Services(ql::IServiceControl& inner, ReadLog& log) : m_inner(inner), m_log(log) {}
    ql::ScHandle OpenManager(const char* machine, const char* database, std::uint32_t access) override {
        return m_inner.OpenManager(machine, database, access);
    }
    ql::ScHandle OpenNamedService(ql::ScHandle manager, const char* name, std::uint32_t access) override {
        ReadPlace p;
        p.kind = ReadPlace::Kind::Service;
        p.name = name ? name : "";
        // Noted before the open, so a service that is not installed is listed as well.
        m_log.Note(p);
        return m_inner.OpenNamedService(manager, name, access);
    }
    bool StartNamed(ql::ScHandle service, std::uint32_t argc, const char** argv) override {
        return m_inner.StartNamed(service, argc, argv);
    }
    bool ControlService(ql::ScHandle service, std::uint32_t control, ql::ServiceStatus* status) override {
        return m_inner.ControlService(service, control, status);
    }
    bool QueryConfig(ql::ScHandle service, ql::ServiceConfig* buffer, std::uint32_t bufferSize,
                     std::uint32_t* needed) override {
        return m_inner.QueryConfig(service, buffer, bufferSize, needed);
    }
    bool ChangeConfig(ql::ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                      std::uint32_t errorControl, const char* binaryPath, const char* loadOrderGroup,
                      std::uint32_t* tagId, const char* dependencies, const char* startName,
                      const char* password, const char* displayName) override {
        return m_inner.ChangeConfig(service, serviceType, startType, errorControl, binaryPath, loadOrderGroup,
                                    tagId, dependencies, startName, password, displayName);
    }
    bool CloseHandle(ql::ScHandle handle) override { return m_inner.CloseHandle(handle); }

private:
    ql::IServiceControl& m_inner;
    ReadLog& m_log;
};

class ReadLog::System : public ql::ISystem {
public:
    System(ql::ISystem& inner, ReadLog& log) : m_inner(inner), m_log(log) {}
    bool StartProgram(const ql::StartRecord& record) override { return m_inner.StartProgram(record); }
    void Sleep(std::uint32_t milliseconds) override { m_inner.Sleep(milliseconds); }
    bool QueryVersion(ql::OsVersion* out) override {
        // Carries neither key nor name, so repeated version lookups fold into one place.
        ReadPlace p;
        p.kind = ReadPlace::Kind::Version;
        m_log.Note(p);
        return m_inner.QueryVersion(out);
    }
    bool LookupAccount(const char* systemName, const char* accountName, void* sid, std::uint32_t* sidSize,
                       char* domain, std::uint32_t* domainSize) override {
        ReadPlace p;
        p.kind = ReadPlace::Kind::Account;
        p.name = accountName ? accountName : "";
        m_log.Note(p);
        return m_inner.LookupAccount(systemName, accountName, sid, sidSize, domain, domainSize);
    }
    std::intptr_t ShellOpen(std::uintptr_t owner, const char* verb, const char* file, const char* parameters,
                            const char* directory, int show) override {
        return m_inner.ShellOpen(owner, verb, file, parameters, directory, show);
    }
    void MessageBeep(std::uint32_t type) override { m_inner.MessageBeep(type); }
    bool SystemFolder(char* buffer, std::uint32_t size) override { return m_inner.SystemFolder(buffer, size); }

private:
    ql::ISystem& m_inner;
    ReadLog& m_log;
};

// The wrappers receive *this while it is still being built, which works because they only store
// the reference. m_platform comes last in the class, so the three pointers it copies are already
// set. Prompts go through unwrapped.
ReadLog::ReadLog(const ql::Platform& inner)
    : m_registry(std::make_unique<Registry>(*inner.registry, *this)),
      m_services(std::make_unique<Services>(*inner.services, *this)),
      m_system(std::make_unique<System>(*inner.system, *this)),
      m_platform{m_registry.get(), m_services.get(), m_system.get(), inner.prompts} {}

// Defined here because the unique_ptr members need the complete wrapper classes to delete them,
// and those are complete only in this file.
ReadLog::~ReadLog() = default;

// Two places are the same when kind, root, key and name all agree, so a missing key and a value
// read below it stay apart. The first spelling seen is kept, and the order is that of first
// reading.
void ReadLog::Note(ReadPlace p) {
    for (const ReadPlace& have : m_places) {
        if (have.kind == p.kind && have.root == p.root && ql::SameName(have.key, p.key) &&
            ql::SameName(have.name, p.name)) {
            return;
        }
    }
    m_places.push_back(std::move(p));
}

}  // namespace qlcli
