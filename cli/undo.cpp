#include "cli/undo.h"

#include <algorithm>
#include <memory>

#include "cli/state_reader.h"
#include "engine/service_manager.h"
#include "platform/names.h"

namespace qlcli {

namespace {

// How long undo waits for a service that is still stopping before it starts
// it again.
constexpr std::uint32_t kStopWaitMs = 30000;
constexpr std::uint32_t kPollMs = 100;

int Depth(const std::string& path) {
    return static_cast<int>(std::count(path.begin(), path.end(), '\\'));
}

std::string Parent(const std::string& path) {
    const auto p = path.rfind('\\');
    return p == std::string::npos ? std::string() : path.substr(0, p);
}

std::string Leaf(const std::string& path) {
    const auto p = path.rfind('\\');
    return p == std::string::npos ? path : path.substr(p + 1);
}

class Undo {
public:
    explicit Undo(UndoTarget& t) : m_t(t), m_plainScope(t.plain) {}

    // Creates the key and every missing key above it, one level at a time.
    bool EnsureKey(ql::RegKey root, const std::string& path) {
        if (KeyExists(root, path)) return true;
        const std::vector<std::string> parts = ql::SplitKeyPath(path);
        std::size_t have = 0;
        std::string existing;
        for (; have < parts.size(); ++have) {
            const std::string next = existing.empty() ? parts[have] : existing + "\\" + parts[have];
            if (!KeyExists(root, next)) break;
            existing = next;
        }
        ql::ScopedPlatform rec(m_t.recording);
        ql::IRegistry& reg = ql::Registry();
        // Every key of the walk stays open until the last one is made.
        std::vector<std::unique_ptr<ql::RegKeyHolder>> opened;
        if (!existing.empty()) {
            opened.push_back(std::make_unique<ql::RegKeyHolder>(reg));
            if (reg.OpenKey(root, existing.c_str(), ql::kKeyAllAccess, opened.back()->Out()) !=
                ql::kErrorSuccess) {
                return false;
            }
        }
        for (std::size_t i = have; i < parts.size(); ++i) {
            const ql::RegKey parent = opened.empty() ? root : opened.back()->Get();
            auto next = std::make_unique<ql::RegKeyHolder>(reg);
            if (reg.CreateKey(parent, parts[i].c_str(), ql::kKeyAllAccess, next->Out()) != ql::kErrorSuccess) {
                return false;
            }
            opened.push_back(std::move(next));
        }
        while (!opened.empty()) opened.pop_back();
        return true;
    }

    void RestoreValue(const BackupEntry& e) {
        const std::string what = KeyText(e.root, e.path) + " [" + e.name + "]";
        const ValueState now = ReadValue(e.root, e.path, e.name);
        if (e.present) {
            if (now.present && now.type == e.type && now.data == e.data) {
                m_t.report.Info(what + " is as recorded: " + ValueText(e.type, e.data, 48));
                return;
            }
            if (!EnsureKey(e.root, e.path)) return;
            ql::ScopedPlatform rec(m_t.recording);
            ql::IRegistry& reg = ql::Registry();
            ql::RegKeyHolder key(reg);
            if (reg.OpenKey(e.root, e.path.c_str(), ql::kKeyAllAccess, key.Out()) != ql::kErrorSuccess) return;
            reg.SetValue(key.Get(), e.name.c_str(), e.type, e.data.empty() ? nullptr : e.data.data(),
                         static_cast<std::uint32_t>(e.data.size()));
            return;
        }
        if (!now.present) {
            m_t.report.Info(what + " is absent, as recorded");
            return;
        }
        ql::ScopedPlatform rec(m_t.recording);
        ql::IRegistry& reg = ql::Registry();
        ql::RegKeyHolder key(reg);
        if (reg.OpenKey(e.root, e.path.c_str(), ql::kKeyAllAccess, key.Out()) != ql::kErrorSuccess) return;
        reg.DeleteValue(key.Get(), e.name.c_str());
    }

    void RemoveKey(const BackupEntry& e) {
        const std::string what = KeyText(e.root, e.path);
        if (!KeyExists(e.root, e.path)) {
            m_t.report.Info(what + " is absent, as recorded");
            return;
        }
        std::vector<NamedValue> values;
        ReadAllValues(e.root, e.path, &values);
        const int subkeys = m_t.probe.SubkeyCount(e.root, e.path.c_str());
        if (!values.empty() || subkeys != 0) {
            // Something else has been put there since; it is not ours to remove.
            m_t.report.Info(what + " was absent but is left in place: it holds " +
                            std::to_string(values.size()) + " values and " +
                            (subkeys < 0 ? std::string("an unknown number of") : std::to_string(subkeys)) +
                            " subkeys");
            return;
        }
        ql::ScopedPlatform rec(m_t.recording);
        ql::IRegistry& reg = ql::Registry();
        ql::RegKeyHolder parent(reg);
        const std::string up = Parent(e.path);
        ql::RegKey base = e.root;
        if (!up.empty()) {
            if (reg.OpenKey(e.root, up.c_str(), ql::kKeyAllAccess, parent.Out()) != ql::kErrorSuccess) return;
            base = parent.Get();
        }
        reg.DeleteKey(base, Leaf(e.path).c_str());
    }

    void RecreateKey(const BackupEntry& e) {
        if (KeyExists(e.root, e.path)) {
            m_t.report.Info(KeyText(e.root, e.path) + " is present, as recorded");
            return;
        }
        EnsureKey(e.root, e.path);
    }

    void RestoreService(const BackupEntry& e) {
        if (!e.present) {
            m_t.report.Info("service " + e.name + " was not installed or unreadable: nothing to put back");
            return;
        }
        CServiceManager services;
        const std::uint32_t now = services.GetStartType(e.name.c_str());
        if (now == e.startType) {
            m_t.report.Info("service " + e.name + " has start type " + StartTypeText(now) + ", as recorded");
        } else {
            ql::ScopedPlatform rec(m_t.recording);
            CServiceManager changing;
            changing.SetStartType(e.startType, e.name.c_str());
        }
        if (e.running != Running::Yes) return;
        std::uint32_t state = m_t.probe.ServiceState(e.name.c_str());
        for (std::uint32_t waited = 0; state == kStateStopPending && waited < kStopWaitMs; waited += kPollMs) {
            m_t.plain.system->Sleep(kPollMs);
            state = m_t.probe.ServiceState(e.name.c_str());
        }
        if (state == kStateRunning || state == kStateStartPending) {
            m_t.report.Info("service " + e.name + " runs, as recorded");
            return;
        }
        ql::ScopedPlatform rec(m_t.recording);
        CServiceManager changing;
        // A disabled service cannot be started; one that was disabled and
        // ran all the same is started on demand and disabled again.
        const bool wasDisabled = e.startType == ql::kServiceDisabled;
        if (wasDisabled) changing.SetStartType(ql::kServiceDemandStart, e.name.c_str());
        changing.StartNamedService(e.name.c_str());
        if (wasDisabled) changing.SetStartType(ql::kServiceDisabled, e.name.c_str());
    }

private:
    UndoTarget& m_t;
    ql::ScopedPlatform m_plainScope;
};

const char* CannotUndo(TweakId id) {
    switch (id) {
        case 15: return "the Messenger removal cannot be undone";
        case 16: return "a deleted support account cannot be put back";
        default: return nullptr;
    }
}

}  // namespace

void RunUndo(const Backup& backup, UndoTarget& target, const LabelFn& labels) {
    target.report.SetContext("undo");
    for (TweakId id : backup.ids) {
        if (const char* why = CannotUndo(id)) target.report.Info(TweakTitle(id, labels) + ": " + why);
    }
    Undo undo(target);

    std::vector<const BackupEntry*> keys;
    for (const BackupEntry& e : backup.entries) {
        if (e.kind == EntryKind::Key) keys.push_back(&e);
    }
    // Keys that were there come back first, outermost first, so that their
    // values have a home; keys that were not go last, innermost first.
    std::stable_sort(keys.begin(), keys.end(), [](const BackupEntry* a, const BackupEntry* b) {
        return Depth(a->path) < Depth(b->path);
    });
    for (const BackupEntry* e : keys) {
        if (e->present) undo.RecreateKey(*e);
    }
    for (const BackupEntry& e : backup.entries) {
        if (e.kind == EntryKind::Value) undo.RestoreValue(e);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (!(*it)->present) undo.RemoveKey(**it);
    }
    for (const BackupEntry& e : backup.entries) {
        if (e.kind == EntryKind::Service) undo.RestoreService(e);
    }
}

}  // namespace qlcli
