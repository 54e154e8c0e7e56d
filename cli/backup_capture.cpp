#include "cli/backup_capture.h"

#include "cli/state_reader.h"
#include "engine/service_manager.h"

namespace qlcli {

namespace {

void Add(Backup& b, BackupEntry e) {
    for (const BackupEntry& have : b.entries) {
        if (SameSubject(have, e)) return;  // the first record is the state before everything
    }
    b.entries.push_back(std::move(e));
}

bool AddValue(Backup& b, ql::RegKey root, const std::string& key, const std::string& name,
              std::string* error) {
    const ValueState v = ReadValue(root, key, name);
    if (v.error != 0) {
        *error = "cannot read " + KeyText(root, key) + " [" + name + "]: " + ResultText(v.error);
        return false;
    }
    BackupEntry e;
    e.kind = EntryKind::Value;
    e.root = root;
    e.path = key;
    e.name = name;
    e.present = v.present;
    e.type = v.type;
    e.data = v.data;
    Add(b, std::move(e));
    return true;
}

bool AddKey(Backup& b, ql::RegKey root, const std::string& path, bool withValues, std::string* error) {
    const long state = KeyState(root, path);
    if (state < 0) {
        *error = "cannot open " + KeyText(root, path) + ": " + ResultText(-state);
        return false;
    }
    BackupEntry e;
    e.kind = EntryKind::Key;
    e.root = root;
    e.path = path;
    e.present = state == 1;
    Add(b, e);
    if (!withValues || !e.present) return true;
    std::vector<NamedValue> values;
    const long r = ReadAllValues(root, path, &values);
    if (r != 0) {
        *error = "cannot read the values of " + KeyText(root, path) + ": " + ResultText(r);
        return false;
    }
    for (const NamedValue& v : values) {
        BackupEntry ve;
        ve.kind = EntryKind::Value;
        ve.root = root;
        ve.path = path;
        ve.name = v.name;
        ve.present = true;
        ve.type = v.type;
        ve.data = v.data;
        Add(b, std::move(ve));
    }
    return true;
}

void AddService(Backup& b, const std::string& name, IProbe& probe) {
    BackupEntry e;
    e.kind = EntryKind::Service;
    e.name = name;
    CServiceManager services;
    const std::uint32_t startType = services.GetStartType(name.c_str());
    // A service whose configuration cannot be read cannot be changed either.
    e.present = startType != StartTypeUnknown;
    if (e.present) {
        e.startType = startType;
        const std::uint32_t state = probe.ServiceState(name.c_str());
        e.running = (state == kStateRunning || state == kStateStartPending) ? Running::Yes
                    : state == kStateUnknown                                ? Running::Unknown
                                                                            : Running::No;
    }
    Add(b, std::move(e));
}

}  // namespace

bool CaptureBackup(const std::vector<TweakId>& ids, const std::vector<Step>& steps, IProbe& probe,
                   Backup* out, std::string* error) {
    Backup b;
    b.ids = ids;
    for (const Step& s : steps) {
        switch (s.kind) {
            case StepKind::SetValue:
            case StepKind::DeleteValue:
                if (!AddValue(b, s.root, s.key, s.name, error)) return false;
                break;
            case StepKind::DeleteKey:
                if (!AddKey(b, s.root, StepPath(s), true, error)) return false;
                break;
            case StepKind::CreateKey:
                if (!AddKey(b, s.root, StepPath(s), false, error)) return false;
                break;
            case StepKind::SetStartType:
            case StepKind::StopService:
            case StepKind::StartService:
                AddService(b, s.name, probe);
                break;
            case StepKind::StartProgram:
            case StepKind::Wait:
            case StepKind::Note:
                break;  // what a system program does cannot be recorded
        }
    }
    *out = std::move(b);
    return true;
}

}  // namespace qlcli
