#include "cli/undo.h"

#include <algorithm>
#include <set>

#include "cli/run/backup_capture.h"
#include "cli/formats/backup_format.h"
#include "cli/formats/call_facts.h"
#include "cli/formats/change_text.h"
#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"
#include "base/error_codes.h"
#include "base/names.h"

namespace qlcli {

namespace {

// How long undo waits for a service that is still stopping before it starts
// it again.
constexpr std::uint32_t kStopWaitMs = 30000;
constexpr std::uint32_t kPollMs = 100;

// A key as a report shows it: a name from the file cannot break the line.
std::string ShownKey(ql::RegKey root, const std::string& path) { return EscapeControls(KeyText(root, path)); }

int Depth(const std::string& path) { return static_cast<int>(ql::SplitKeyPath(path).size()); }

PlaceState NowValue(ql::IRegistry& exact, const BackupEntry& e, long* code) {
    ExactValue v;
    *code = exact.ReadExact(e.root, e.path, e.name, &v);
    return *code == ql::kErrorSuccess ? PlaceState::ValueOf(v.type, v.data) : PlaceState::Absent();
}

// A call's facts from the states before and after it.
CallFacts States(const PlaceState& before, const PlaceState& after) {
    CallFacts f;
    f.hasStates = true;
    f.beforeState = before;
    f.afterState = after;
    f.before = StateText(before);
    f.after = StateText(after);
    return f;
}

class Undo {
public:
    explicit Undo(UndoTarget& t) : m_t(t), m_plainScope(t.plain) {}

    // Creates the key and every missing key above it, one level at a time.
    bool EnsureKey(ql::RegKey root, const std::string& path) {
        std::string walked;
        for (const std::string& part : ql::SplitKeyPath(path)) {
            walked = walked.empty() ? part : walked + "\\" + part;
            if (m_t.exact.KeyState(root, walked) == ql::kErrorSuccess) continue;
            const long r = m_t.exact.CreateKeyPath(root, walked);
            CallFacts facts = States(PlaceState::Absent(), r == ql::kErrorSuccess ? PlaceState::KeyPresent()
                                                                                   : PlaceState::Absent());
            facts.place = KeyText(root, walked);
            SetRegistryPlace(&facts, root, walked, nullptr);
            m_t.report.Call("create key " + ShownKey(root, walked), r, false, &facts);
            if (r != ql::kErrorSuccess) return false;
        }
        return true;
    }

    void RestoreValue(const BackupEntry& e) {
        if (m_stopped) return;
        const std::string what = ShownKey(e.root, e.path) + " [" + EscapeControls(e.name) + "]";
        long code = 0;
        const PlaceState now = NowValue(m_t.exact, e, &code);
        if (code != ql::kErrorSuccess && code != ql::kErrorFileNotFound) {
            m_t.report.Call("read " + what, code);
            return;
        }
        if (now == e.before) {
            m_t.report.Info(what + " is as recorded: " + StateText(e.before));
            return;
        }
        if (now != e.after && !m_t.force) {
            ChangedSince(what, StateText(now), StateText(e.before), StateText(e.after));
            return;
        }
        if (!Changing(e)) return;
        if (e.before.Present()) {
            if (!EnsureKey(e.root, e.path)) return;
            ExactValue v{e.name, e.before.number, e.before.data};
            const long r = m_t.exact.WriteExact(e.root, e.path, v);
            CallFacts facts = States(now, r == ql::kErrorSuccess ? e.before : now);
            facts.place = what;
            SetRegistryPlace(&facts, e.root, e.path, &e.name);
            m_t.report.Call("set " + what + " " + StateText(e.before), r, false, &facts);
            return;
        }
        const long r = m_t.exact.DeleteValueExact(e.root, e.path, e.name);
        CallFacts facts = States(now, r == ql::kErrorSuccess ? PlaceState::Absent() : now);
        facts.place = what;
        SetRegistryPlace(&facts, e.root, e.path, &e.name);
        m_t.report.Call("delete value " + what, r, false, &facts);
    }

    void RemoveKey(const BackupEntry& e) {
        if (m_stopped) return;
        const std::string what = ShownKey(e.root, e.path);
        if (m_t.exact.KeyState(e.root, e.path) != ql::kErrorSuccess) {
            m_t.report.Info(what + " is absent, as recorded");
            return;
        }
        std::vector<ExactValue> values;
        m_t.exact.ReadAllExact(e.root, e.path, &values);
        const int subkeys = m_t.probe.SubkeyCount(e.root, e.path.c_str());
        if (!values.empty() || subkeys != 0) {
            // Something else has been put there since; it is not ours to remove.
            m_t.report.Warn(what + " was absent but is left in place: it holds " +
                            std::to_string(values.size()) + " values and " +
                            (subkeys < 0 ? std::string("an unknown number of") : std::to_string(subkeys)) +
                            " subkeys");
            return;
        }
        if (!Changing(e)) return;
        const long r = m_t.exact.DeleteKeyPath(e.root, e.path);
        CallFacts facts = States(PlaceState::KeyPresent(), r == ql::kErrorSuccess ? PlaceState::Absent()
                                                                                  : PlaceState::KeyPresent());
        facts.place = what;
        SetRegistryPlace(&facts, e.root, e.path, nullptr);
        m_t.report.Call("delete key " + what, r, false, &facts);
    }

    void RecreateKey(const BackupEntry& e) {
        if (m_stopped) return;
        if (m_t.exact.KeyState(e.root, e.path) == ql::kErrorSuccess) {
            m_t.report.Info(ShownKey(e.root, e.path) + " is present, as recorded");
            return;
        }
        if (!Changing(e)) return;
        EnsureKey(e.root, e.path);
    }

    void RestoreService(const BackupEntry& e) {
        if (m_stopped) return;
        if (!e.before.Present()) {
            m_t.report.Info("service " + EscapeControls(e.name) + " was not installed: nothing to put back");
            return;
        }
        std::uint32_t now = 0;
        const long r = ReadStartType(e.name, m_t.lastError, &now);
        if (r != 0) {
            m_t.report.Call("read the configuration of service " + EscapeControls(e.name), r);
            return;
        }
        if (now == e.before.number) {
            m_t.report.Info("service " + EscapeControls(e.name) + " has start type " + StartTypeText(now) + ", as recorded");
        } else if (now != e.after.number && !m_t.force) {
            ChangedSince("the start type of service " + EscapeControls(e.name), StartTypeText(now),
                         StartTypeText(e.before.number), StartTypeText(e.after.number));
            return;
        } else {
            if (!Changing(e)) return;
            SetStartType(e.name, e.before.number);
        }
        if (e.running != Running::Yes) return;
        std::uint32_t state = m_t.probe.ServiceState(e.name.c_str());
        for (std::uint32_t waited = 0; state == kStateStopPending && waited < kStopWaitMs; waited += kPollMs) {
            m_t.plain.system->Sleep(kPollMs);
            state = m_t.probe.ServiceState(e.name.c_str());
        }
        if (state == kStateRunning || state == kStateStartPending) {
            m_t.report.Info("service " + EscapeControls(e.name) + " runs, as recorded");
            return;
        }
        // A disabled service cannot be started; one that was disabled and
        // ran all the same is started on demand and disabled again.
        if (!Changing(e)) return;
        const bool wasDisabled = e.before.number == ql::kServiceDisabled;
        if (wasDisabled) SetStartType(e.name, ql::kServiceDemandStart);
        Start(e.name);
        if (wasDisabled) SetStartType(e.name, ql::kServiceDisabled);
    }

    int Changed() const { return m_changed; }

private:
    // The entry gets a changing call now. Once the records could not be
    // begun, nothing more is changed, nor looked at.
    bool Changing(const BackupEntry& e) {
        if (m_stopped) return false;
        if (m_t.beforeChange && !m_t.beforeChange()) {
            m_stopped = true;
            return false;
        }
        m_t.callsMade.insert(&e);
        return true;
    }

    void ChangedSince(const std::string& what, const std::string& now, const std::string& recorded,
                      const std::string& applied) {
        ++m_changed;
        m_t.report.Warn(what + " was changed since the backup and is left as it is: now " + now +
                        "; recorded " + recorded + "; apply wrote " + applied + " (--force puts it back)");
    }

    // The platform's code for the service call that just failed; a failure
    // it gives no reason for still is one.
    long FailureCode() const {
        const long code = m_t.lastError ? m_t.lastError() : 0;
        return code != 0 ? code : -1;
    }

    // One change of a service, reported with the code the manager gave it; a
    // manager or service that does not open is reported as what failed.
    template <typename Change>
    void ChangeService(const std::string& name, ql::RecordedChange c, Change change) {
        ql::IServiceControl& sc = *m_t.plain.services;
        ql::ScHandleHolder manager(sc, sc.OpenManager(nullptr, nullptr, ql::kScManagerAllAccess));
        if (!manager) {
            m_t.report.Call("open the service manager", FailureCode());
            return;
        }
        ql::ScHandleHolder service(sc, sc.OpenNamedService(manager.Get(), name.c_str(), ql::kServiceAllAccess));
        c.service = name;
        if (!service) {
            c.kind = ql::ChangeKind::OpenForChange;
            c.result = FailureCode();
            m_log.Add(std::move(c));
            return;
        }
        c.effective = change(sc, service.Get());
        c.result = c.effective ? ql::kErrorSuccess : FailureCode();
        m_log.Add(std::move(c));
    }

    // Only the start type: every other field of the configuration stays as
    // the manager holds it, whatever its size.
    void SetStartType(const std::string& name, std::uint32_t startType) {
        ql::RecordedChange c;
        c.kind = ql::ChangeKind::SetStartType;
        c.startType = startType;
        std::uint32_t now = 0;
        c.priorPresent = ReadStartType(name, m_t.lastError, &now) == ql::kErrorSuccess;
        if (c.priorPresent) c.priorStartType = now;
        ChangeService(name, std::move(c), [&](ql::IServiceControl& sc, ql::ScHandle h) {
            return sc.ChangeConfig(h, ql::kServiceNoChange, startType, ql::kServiceNoChange, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    }

    void Start(const std::string& name) {
        ql::RecordedChange c;
        c.kind = ql::ChangeKind::StartService;
        ChangeService(name, std::move(c),
                      [](ql::IServiceControl& sc, ql::ScHandle h) { return sc.StartNamed(h, 0, nullptr); });
    }

    UndoTarget& m_t;
    ql::ScopedPlatform m_plainScope;
    ChangeLog m_log{m_t.report};
    int m_changed = 0;
    bool m_stopped = false;
};

}  // namespace

std::vector<PlaceCheck> ReadBack(const Backup& backup, UndoTarget& target) {
    ql::ScopedPlatform plain(target.plain);
    std::vector<PlaceCheck> checks;
    for (const BackupEntry& e : backup.entries) {
        PlaceCheck c;
        c.entry = &e;
        switch (e.kind) {
            case EntryKind::Value: {
                const std::string what = "value " + ShownKey(e.root, e.path) + " [" + EscapeControls(e.name) + "]";
                long code = 0;
                const PlaceState now = NowValue(target.exact, e, &code);
                if (code != ql::kErrorSuccess && code != ql::kErrorFileNotFound) {
                    c.why = what + " cannot be read: " + ResultText(code);
                } else if (now != e.before) {
                    c.why = what + " is " + StateText(now) + ", recorded " + StateText(e.before);
                }
                break;
            }
            case EntryKind::Key: {
                const long code = target.exact.KeyState(e.root, e.path);
                const bool present = code == ql::kErrorSuccess;
                if (!present && code != ql::kErrorFileNotFound) {
                    c.why = "key " + ShownKey(e.root, e.path) + " cannot be read: " + ResultText(code);
                } else if (present != e.before.Present()) {
                    c.why = "key " + ShownKey(e.root, e.path) + (present ? " is present, recorded absent"
                                                                        : " is absent, recorded present");
                }
                break;
            }
            case EntryKind::Service: {
                // A service that was not installed has nothing to come back.
                if (!e.before.Present()) break;
                std::uint32_t startType = 0;
                const long code = ReadStartType(e.name, target.lastError, &startType);
                if (code != 0) {
                    c.why = "the configuration of service " + EscapeControls(e.name) + " cannot be read: " + ResultText(code);
                } else if (startType != e.before.number) {
                    c.why = "service " + EscapeControls(e.name) + " has start type " + StartTypeText(startType) + ", recorded " +
                            StartTypeText(e.before.number);
                } else if (e.running == Running::Yes) {
                    const std::uint32_t state = target.probe.ServiceState(e.name.c_str());
                    if (state != kStateRunning && state != kStateStartPending) {
                        c.why = "service " + EscapeControls(e.name) + " does not run, recorded running";
                    }
                }
                break;
            }
        }
        c.back = c.why.empty();
        checks.push_back(std::move(c));
    }
    return checks;
}

int RunUndo(const Backup& backup, UndoTarget& target) {
    target.report.SetContext("undo");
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
    // Each line names the ids whose tweaks touch the place.
    auto about = [&](const BackupEntry& e) {
        if (target.idsOf) target.report.SetIds(target.idsOf(e));
    };
    for (const BackupEntry* e : keys) {
        about(*e);
        if (e->before.Present()) undo.RecreateKey(*e);
    }
    for (const BackupEntry& e : backup.entries) {
        about(e);
        if (e.kind == EntryKind::Value) undo.RestoreValue(e);
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        about(**it);
        if (!(*it)->before.Present()) undo.RemoveKey(**it);
    }
    for (const BackupEntry& e : backup.entries) {
        about(e);
        if (e.kind == EntryKind::Service) undo.RestoreService(e);
    }
    target.report.SetIds({});
    return undo.Changed();
}

bool BackupOfUndo(const Backup& backup, ql::IRegistry& exact, IProbe& probe, const std::function<long()>& lastError,
                  Backup* out, std::string* why) {
    out->ids = backup.ids;
    for (const BackupEntry& e : backup.entries) {
        BackupEntry n = e;
        n.after = e.before;
        n.running = Running::Unknown;
        switch (e.kind) {
            case EntryKind::Value: {
                long code = 0;
                n.before = NowValue(exact, e, &code);
                if (code != ql::kErrorSuccess && code != ql::kErrorFileNotFound) {
                    *why = "value " + ShownKey(e.root, e.path) + " [" + EscapeControls(e.name) + "] cannot be read: " +
                           ResultText(code);
                    return false;
                }
                break;
            }
            case EntryKind::Key: {
                const long code = exact.KeyState(e.root, e.path);
                if (code != ql::kErrorSuccess && code != ql::kErrorFileNotFound) {
                    *why = "key " + ShownKey(e.root, e.path) + " cannot be read: " + ResultText(code);
                    return false;
                }
                n.before = code == ql::kErrorSuccess ? PlaceState::KeyPresent() : PlaceState::Absent();
                break;
            }
            case EntryKind::Service: {
                std::uint32_t startType = 0;
                const long code = ReadStartType(e.name, lastError, &startType);
                if (code == ql::kErrorServiceDoesNotExist) {
                    n.before = PlaceState::Absent();
                } else if (code != 0) {
                    *why = "the configuration of service " + EscapeControls(e.name) + " cannot be read: " + ResultText(code);
                    return false;
                } else {
                    n.before = PlaceState::StartTypeOf(startType);
                    const std::uint32_t state = probe.ServiceState(e.name.c_str());
                    n.running = state == kStateRunning || state == kStateStartPending ? Running::Yes : Running::No;
                }
                break;
            }
        }
        out->entries.push_back(std::move(n));
    }
    return true;
}

std::string EntryPlace(const BackupEntry& e) {
    switch (e.kind) {
        case EntryKind::Key: return "key " + EscapeControls(KeyText(e.root, e.path));
        case EntryKind::Value:
            return "value " + EscapeControls(KeyText(e.root, e.path)) + " [" + EscapeControls(e.name) + "]";
        case EntryKind::Service: return "service " + EscapeControls(e.name);
    }
    return std::string();
}

Touched::Touched(const ql::ChangeRecord& record) {
    using K = ql::ChangeKind;
    for (const ql::RecordedChange& narrow : record.changes) {
        const ql::RecordedChange c = WithUtf8Names(narrow);
        switch (c.kind) {
            case K::SetValue:
            case K::DeleteValue:
                Add(m_places, SubjectOf(EntryKind::Value, c.root, c.key, c.value), c.tag);
                break;
            case K::CreateKey:
                Add(m_places, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                break;
            case K::DeleteKey:
                Add(m_places, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                Add(m_deletedKeys, SubjectOf(EntryKind::Key, c.root, c.key, std::string()), c.tag);
                break;
            case K::OpenForChange:
                if (!c.service.empty()) {
                    Add(m_places, SubjectOf(EntryKind::Service, 0, std::string(), c.service), c.tag);
                }
                break;
            case K::SetStartType:
            case K::StopService:
            case K::StartService:
                Add(m_places, SubjectOf(EntryKind::Service, 0, std::string(), c.service), c.tag);
                break;
            case K::StartProgram:
                m_programTags.insert(c.tag);
                break;
            case K::Wait:
                break;
        }
    }
}

std::set<int> Touched::TagsOf(const BackupEntry& e) const {
    std::set<int> tags;
    const auto place = m_places.find(SubjectOf(e));
    if (place != m_places.end()) tags = place->second;
    if (e.kind == EntryKind::Value) {
        const auto key = m_deletedKeys.find(SubjectOf(EntryKind::Key, e.root, e.path, std::string()));
        if (key != m_deletedKeys.end()) tags.insert(key->second.begin(), key->second.end());
    }
    return tags;
}

void ReadWithTodaysViews(Backup& backup, const Touched& touched) {
    if (backup.version >= 4) return;
    for (BackupEntry& e : backup.entries) {
        if (e.kind == EntryKind::Service || !ql::IsRoot(e.root) || touched.Has(e)) continue;
        for (const ql::RegView view : {ql::RegView::Bits64, ql::RegView::Bits32}) {
            BackupEntry inView = e;
            inView.root = ql::InView(e.root, view);
            if (touched.Has(inView)) {
                e.root = inView.root;
                break;
            }
        }
    }
}

std::string EffectChange(EffectState now, const std::string& before) {
    if (now == EffectState::InEffect && before == EffectWord(EffectState::NotInEffect)) {
        return "the tweak is in effect, and was not before";
    }
    if (now == EffectState::NotInEffect && before == EffectWord(EffectState::InEffect)) {
        return "the tweak is not in effect, but was before";
    }
    return std::string("the tweak's state is ") + EffectWord(now) + ", recorded " + before;
}

namespace {

// The ids once each, in the order first given.
std::vector<TweakId> Distinct(const std::vector<TweakId>& ids) {
    std::vector<TweakId> out;
    for (TweakId id : ids) {
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
    return out;
}

}  // namespace

std::vector<UndoIdResult> VerifyUndo(const Backup& backup, const Touched& touched, UndoTarget& target) {
    const std::vector<PlaceCheck> checks = ReadBack(backup, target);
    // The positions in the id list whose tweak touches each place.
    std::vector<std::set<int>> tagsOf;
    for (const PlaceCheck& c : checks) tagsOf.push_back(touched.TagsOf(*c.entry));
    std::vector<UndoIdResult> results;
    for (TweakId id : Distinct(backup.ids)) {
        std::set<int> positions;
        for (std::size_t i = 0; i < backup.ids.size(); ++i) {
            if (backup.ids[i] == id) positions.insert(static_cast<int>(i));
        }
        std::size_t places = 0;
        bool called = false;
        std::vector<std::string> notBack;
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const bool ours = std::any_of(tagsOf[i].begin(), tagsOf[i].end(),
                                          [&](int tag) { return positions.count(tag) != 0; });
            if (!ours) continue;
            ++places;
            called = called || target.callsMade.count(checks[i].entry) != 0;
            if (!checks[i].back) notBack.push_back(checks[i].why);
        }
        bool program = false;
        for (int p : positions) program = program || touched.StartsProgram(p);

        const std::string context = "undo " + std::to_string(id);
        const Effect now = ReadEffect(id, target.probe);
        const std::string before = backup.effects[static_cast<std::size_t>(*positions.begin())];
        const std::string cannot = program ? "what its program step did cannot be undone: " : "";
        std::string why;
        if (!notBack.empty()) {
            why = notBack.front();
            if (notBack.size() > 1) {
                why += " (and " + std::to_string(notBack.size() - 1) + " more " +
                       (notBack.size() == 2 ? "place" : "places") + ")";
            }
        } else if (before != kUnknownEffect && before != EffectWord(now.state)) {
            why = cannot + EffectChange(now.state, before);
        } else if (before == kUnknownEffect && program && now.state == EffectState::InEffect) {
            why = cannot + "the tweak is in effect (the backup does not say whether it was before)";
        }
        const std::string after = EffectWord(now.state);
        UndoIdResult r;
        r.id = id;
        r.after = after;
        if (why.empty() && now.state == EffectState::NotApplicable && places == 0) {
            r.kind = UndoIdResult::Kind::NotApplicable;
            r.why = "does not apply: " + now.why;
            r.line = context + ": " + r.why + "\n";
        } else if (why.empty()) {
            r.kind = called ? UndoIdResult::Kind::Changed : UndoIdResult::Kind::Already;
            r.line = context + (places == 0 ? ": as before, nothing recorded to put back\n"
                                            : ": back as recorded (" + std::to_string(places) +
                                                  (places == 1 ? " place)\n" : " places)\n"));
        } else {
            r.kind = UndoIdResult::Kind::NotReached;
            r.why = why;
            r.line = context + ": not back: " + why + "\n";
        }
        results.push_back(r);
    }
    return results;
}

}  // namespace qlcli
