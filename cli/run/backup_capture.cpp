#include "cli/run/backup_capture.h"

#include <unordered_map>

#include "engine/step_walk.h"
#include "cli/formats/change_text.h"
#include "base/error_codes.h"
#include "platform/platform.h"

namespace qlcli {

namespace {

class Capture {
public:
    Capture(ql::IRegistry& exact, IProbe& probe, const std::function<long()>& lastError, std::string* error)
        : m_exact(exact), m_probe(probe), m_lastError(lastError), m_error(error) {}

    BackupEntry* Value(ql::RegKey root, const std::string& key, const std::string& name) {
        const std::string subject = SubjectOf(EntryKind::Value, root, key, name);
        if (BackupEntry* e = Find(subject)) return e;
        ExactValue v;
        const long r = m_exact.ReadExact(root, key, name, &v);
        if (r != ql::kErrorSuccess && r != ql::kErrorFileNotFound) {
            return Failed("cannot read " + KeyText(root, key) + " [" + name + "]: " + ResultText(r));
        }
        BackupEntry e;
        e.kind = EntryKind::Value;
        e.root = root;
        e.path = key;
        e.name = name;
        e.before = r == ql::kErrorSuccess ? PlaceState::ValueOf(v.type, v.data) : PlaceState::Absent();
        e.after = e.before;
        return Add(subject, std::move(e));
    }

    BackupEntry* Key(ql::RegKey root, const std::string& path) {
        const std::string subject = SubjectOf(EntryKind::Key, root, path, std::string());
        if (BackupEntry* e = Find(subject)) return e;
        const long r = m_exact.KeyState(root, path);
        if (r != ql::kErrorSuccess && r != ql::kErrorFileNotFound) {
            return Failed("cannot open " + KeyText(root, path) + ": " + ResultText(r));
        }
        BackupEntry e;
        e.kind = EntryKind::Key;
        e.root = root;
        e.path = path;
        e.before = r == ql::kErrorSuccess ? PlaceState::KeyPresent() : PlaceState::Absent();
        e.after = e.before;
        return Add(subject, std::move(e));
    }

    // A key about to be deleted, with every value in it.
    bool KeyWithValues(ql::RegKey root, const std::string& path) {
        BackupEntry* key = Key(root, path);
        if (!key) return false;
        if (!key->before.Present()) return true;
        std::vector<ExactValue> values;
        const long r = m_exact.ReadAllExact(root, path, &values);
        if (r != ql::kErrorSuccess) {
            Failed("cannot read the values of " + KeyText(root, path) + ": " + ResultText(r));
            return false;
        }
        for (const ExactValue& v : values) {
            if (!Value(root, path, v.name)) return false;
        }
        return true;
    }

    BackupEntry* Service(const std::string& name) {
        const std::string subject = SubjectOf(EntryKind::Service, 0, std::string(), name);
        if (BackupEntry* e = Find(subject)) return e;
        BackupEntry e;
        e.kind = EntryKind::Service;
        e.name = name;
        std::uint32_t startType = 0;
        const long r = ReadStartType(name, m_lastError, &startType);
        if (r != 0 && r != ql::kErrorServiceDoesNotExist) {
            return Failed("cannot read the configuration of service " + name + " whole: " + ResultText(r));
        }
        e.before = e.after = r == 0 ? PlaceState::StartTypeOf(startType) : PlaceState::Absent();
        if (e.before.Present()) {
            const std::uint32_t state = m_probe.ServiceState(name.c_str());
            e.running = (state == kStateRunning || state == kStateStartPending) ? Running::Yes
                        : state == kStateUnknown                                ? Running::Unknown
                                                                                : Running::No;
        }
        return Add(subject, std::move(e));
    }

    // The values recorded in a key that is deleted go with it.
    void KeyDeleted(ql::RegKey root, const std::string& path) {
        const std::string key = SubjectOf(EntryKind::Key, root, path, std::string());
        const std::string prefix = "v" + key.substr(1) + std::string(1, '\0');
        for (auto& [subject, index] : m_index) {
            if (subject.compare(0, prefix.size(), prefix) == 0) m_entries[index].after = PlaceState::Absent();
        }
    }

    Bytes Stored(std::uint32_t type, const std::vector<std::uint8_t>& narrow) {
        return m_exact.StoredForm(type, Bytes(narrow.begin(), narrow.end()));
    }

    std::vector<BackupEntry> Take() { return std::move(m_entries); }

private:
    BackupEntry* Find(const std::string& subject) {
        auto it = m_index.find(subject);
        return it == m_index.end() ? nullptr : &m_entries[it->second];
    }
    BackupEntry* Add(const std::string& subject, BackupEntry e) {
        m_index[subject] = m_entries.size();
        m_entries.push_back(std::move(e));
        return &m_entries.back();
    }
    BackupEntry* Failed(const std::string& why) {
        *m_error = why;
        return nullptr;
    }

    ql::IRegistry& m_exact;
    IProbe& m_probe;
    const std::function<long()>& m_lastError;
    std::string* m_error;
    std::vector<BackupEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;
};

}  // namespace

long ReadStartType(const std::string& name, const std::function<long()>& lastError, std::uint32_t* startType) {
    return ql::ReadStartType(name.c_str(), lastError, startType);
}

bool CaptureBackup(const std::vector<TweakId>& ids, const ql::ChangeRecord& record, ql::IRegistry& exact,
                   IProbe& probe, const std::function<long()>& lastError, Backup* out, std::string* error) {
    Capture cap(exact, probe, lastError, error);
    using K = ql::ChangeKind;
    for (const ql::RecordedChange& narrow : record.changes) {
        if (ql::IsRegistryChange(narrow.kind) && narrow.root == 0) continue;  // a key the record could not place
        const ql::RecordedChange c = WithUtf8Names(narrow);
        switch (c.kind) {
            case K::SetValue:
            case K::DeleteValue: {
                BackupEntry* e = cap.Value(c.root, c.key, c.value);
                if (!e) return false;
                if (c.effective) {
                    e->after = c.kind == K::SetValue ? PlaceState::ValueOf(c.type, cap.Stored(c.type, c.data))
                                                     : PlaceState::Absent();
                }
                break;
            }
            case K::CreateKey: {
                BackupEntry* e = cap.Key(c.root, c.key);
                if (!e) return false;
                if (c.effective) e->after = PlaceState::KeyPresent();
                break;
            }
            case K::DeleteKey: {
                if (!cap.KeyWithValues(c.root, c.key)) return false;
                if (c.effective) {
                    cap.Key(c.root, c.key)->after = PlaceState::Absent();
                    cap.KeyDeleted(c.root, c.key);
                }
                break;
            }
            case K::OpenForChange:
                if (!c.service.empty() && !cap.Service(c.service)) return false;
                break;
            case K::SetStartType:
            case K::StopService:
            case K::StartService: {
                BackupEntry* e = cap.Service(c.service);
                if (!e) return false;
                if (c.kind == K::SetStartType && c.effective) e->after = PlaceState::StartTypeOf(c.startType);
                break;
            }
            case K::StartProgram:
            case K::Wait:
                break;  // what a system program does cannot be recorded
        }
    }
    out->ids = ids;
    out->entries = cap.Take();
    return true;
}

}  // namespace qlcli
