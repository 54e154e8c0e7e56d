/*
 * Lets a run change the registry, services and programs in appearance only: what is read from the
 * system is kept, changes are worked out in memory, and attempted changes go into one shared
 * record under the current tag. The registry has two layers: m_held keeps what the system
 * answered, and m_keys the run's own copy, made on first use and the one that writes alter.
 * Registry handles are made up here, while service handles are the system's own. A registry call
 * resolves its handle, checks for deletion, existence and rights, and only then changes the copy.
 */
#include "platform/overlay/state_overlay.h"

#include <cstring>

#include "base/names.h"
#include "base/text_forms.h"
#include "platform/service_answers.h"
#include "platform/value_answers.h"

namespace ql {

namespace {

// Longest value name that ReadSystemValues makes room for, not counting the terminating zero.
constexpr std::uint32_t kMaxValueName = 16384;
// A refused service open goes into the record only if at least one of these rights was asked for.
constexpr std::uint32_t kServiceChangeRights = kServiceChangeConfig | kServiceStart | kServiceStop;

// Appends b to a part by part, with a backslash only between parts, so a path directly below a
// root does not begin with one. If b has no parts, a comes back unchanged, which DeleteKey uses to
// spot an empty subkey name.
std::string JoinPath(const std::string& a, const char* b) {
    std::string joined = a;
    for (const std::string& part : SplitKeyPath(b ? b : "")) {
        joined += joined.empty() ? part : "\\" + part;
    }
    return joined;
}

// Map key for a registry place: the root's number, then the lower-cased parts, so spellings that
// differ only in ASCII case share an entry. Root 5 with Software\Foo gives 5\software\foo. A root
// alone has no backslash, and the upward walks in Deleted and Exists stop on that.
std::string KeyId(RegKey root, const std::string& path) {
    std::string id = std::to_string(static_cast<unsigned long long>(root));
    for (const std::string& part : SplitKeyPath(path)) id += "\\" + LowerAscii(part);
    return id;
}

bool IsAscii(const std::string& s) {
    for (unsigned char c : s) {
        if (c >= 0x80) return false;
    }
    return true;
}

// Without a backslash in id this returns id itself, so a loop that climbs with it has to test for
// one first.
std::string ParentId(const std::string& id) { return id.substr(0, id.rfind('\\')); }

// True for direct children only. For the parent 5\a, 5\a\b matches, while 5\ab fails on the
// separator and 5\a\b\c on the further backslash.
bool IsChildId(const std::string& child, const std::string& parent) {
    return child.size() > parent.size() && child.compare(0, parent.size(), parent) == 0 &&
           child[parent.size()] == '\\' && child.find('\\', parent.size() + 1) == std::string::npos;
}

}  // namespace

// --- registry ---

bool OverlayRegistry::Resolve(RegKey key, Place* place, Handle** handle) {
    // Roots have no handle entry. Their handle comes back null, which callers take to mean that
    // there are no handle rights to check.
    if (IsRoot(key)) {
        *place = Place{key, std::string()};
        if (handle) *handle = nullptr;
        return true;
    }
    auto it = m_handles.find(key);
    if (it == m_handles.end()) return false;
    *place = it->second.place;
    if (handle) *handle = &it->second;
    return true;
}

// Reads values in index order until the system has no more. On an error, out may hold the values
// read so far, so the callers clear it.
long OverlayRegistry::ReadSystemValues(RegKey h, std::vector<Value>* out) {
    out->clear();
    std::vector<char> name(kMaxValueName + 1);
    std::vector<std::uint8_t> data(256);
    for (std::uint32_t index = 0;; ++index) {
        long r = kErrorMoreData;
        std::uint32_t nameSize = 0, type = 0, dataSize = 0;
        // A value may grow between asking for its size and reading it.
        for (int attempt = 0; attempt < 4 && r == kErrorMoreData; ++attempt) {
            // Both sizes are overwritten by the call and have to be set afresh for each attempt.
            nameSize = kMaxValueName + 1;
            dataSize = static_cast<std::uint32_t>(data.size());
            r = m_system.EnumValue(h, index, name.data(), &nameSize, &type, data.data(), &dataSize);
            // Grows to the size the system gives, or doubles when that is no larger than the
            // buffer: from 256, a reported 1000 gives 1000 and a reported 100 gives 512. The
            // larger buffer is kept for the values that follow.
            if (r == kErrorMoreData) data.resize(dataSize > data.size() ? dataSize : data.size() * 2);
        }
        if (r == kErrorNoMoreItems) return kErrorSuccess;
        // This is also the way out when four attempts still left the buffer too small.
        if (r != kErrorSuccess) return r;
        out->push_back(Value{std::string(name.data(), nameSize), type,
                             std::vector<std::uint8_t>(data.begin(), data.begin() + dataSize)});
    }
}

// Asks the system about a key once and keeps the answer for later calls, whatever rights those
// name; Grant asks for further rights. A missing key is kept too, so its absence is not asked for
// again. A refusal counts as present, and other errors go into unreadable.
HeldKeys::Key& OverlayRegistry::HeldOf(const Place& p, std::uint32_t access) {
    const std::string id = KeyId(p.root, p.path);
    auto it = m_held->keys.find(id);
    if (it != m_held->keys.end()) return it->second;
    HeldKeys::Key k;
    if (p.path.empty()) {
        // A root needs no open: it counts as there with full rights, and HeldValues reads its
        // values when they are wanted.
        k.present = true;
        k.granted = kKeyAllAccess;
        return m_held->keys[id] = std::move(k);
    }
    RegKey h = 0;
    const long r = m_system.OpenKey(p.root, p.path.c_str(), access, &h);
    if (r == kErrorSuccess) {
        k.present = true;
        k.granted = access;
        // The one open reads the values too, where its rights let it.
        if ((access & kKeyQueryValue) != 0) k.valuesKnown = ReadSystemValues(h, &k.values) == kErrorSuccess;
        // A list cut short by an error must not pass for the whole one.
        if (!k.valuesKnown) k.values.clear();
        m_system.CloseKey(h);
    } else if (r == kErrorAccessDenied) {
        // A key that cannot be opened so may still be there.
        k.present = true;
        // The exact set of rights is kept with the refusal, so Grant can repeat the answer for
        // that set and still try another.
        k.refused = access;
        k.refusal = r;
    } else if (r != kErrorFileNotFound) {
        k.unreadable = r;
    }
    return m_held->keys[id] = std::move(k);
}

// Gives the run's own entry for a key, copied from the held answer the first time. onSystem keeps
// whether the system had the key, while present follows what the run does to it. access matters
// only if the system has not been asked yet.
OverlayRegistry::Key* OverlayRegistry::Touch(const Place& p, std::uint32_t access) {
    const std::string id = KeyId(p.root, p.path);
    auto it = m_keys.find(id);
    if (it != m_keys.end()) return &it->second;
    const HeldKeys::Key& h = HeldOf(p, access);
    Key k;
    k.present = k.onSystem = h.present;
    k.unreadable = h.unreadable;
    k.valuesKnown = h.valuesKnown;
    k.values = h.values;
    return &(m_keys[id] = std::move(k));
}

// Climbs from the key itself towards the root, and the nearest entry with a known state decides. A
// key without an entry of its own thus counts as deleted when its parent is, and a path with no
// entries along it counts as not deleted.
bool OverlayRegistry::Deleted(const Place& p) {
    if (p.path.empty()) return false;
    for (std::string id = KeyId(p.root, p.path); id.find('\\') != std::string::npos; id = ParentId(id)) {
        auto it = m_keys.find(id);
        if (it != m_keys.end() && !it->second.unreadable) return !it->second.present;
    }
    return false;
}

long OverlayRegistry::Exists(const Place& p) { return Exists(p, kKeyRead); }

// Returns 1 for there, 0 for missing, or the negated error code when the system could not tell.
// access is handed down so that a first look already opens the key with the rights the caller
// wants, which saves Grant a second open.
long OverlayRegistry::Exists(const Place& p, std::uint32_t access) {
    if (p.path.empty()) return 1;
    const std::string id = KeyId(p.root, p.path);
    auto own = m_keys.find(id);
    if (own == m_keys.end()) {
        // Below a key the run deleted, or made, or found missing, there is
        // nothing of the system's.
        for (std::string up = ParentId(id); up.find('\\') != std::string::npos; up = ParentId(up)) {
            auto it = m_keys.find(up);
            if (it == m_keys.end() || it->second.unreadable) continue;
            // The nearest ancestor with a known state settles it. If that one is the system's and
            // still there, the climb ends and Touch asks the system.
            if (!it->second.present || it->second.fresh) return 0;
            break;
        }
    }
    const Key* k = own != m_keys.end() ? &own->second : Touch(p, access);
    if (k->unreadable) return -k->unreadable;
    return k->present ? 1 : 0;
}

// Decides whether the key can be opened with access, asking the system only for what is not yet
// known. Rights add up in granted: after a read, a request to set values opens the key once more,
// and later requests covered by both are answered from memory. Roots and keys the run made pass
// without a look.
long OverlayRegistry::Grant(const Place& p, Key& k, std::uint32_t access) {
    if (k.fresh || p.path.empty()) return kErrorSuccess;
    HeldKeys::Key& h = HeldOf(p, access);
    if ((h.granted & access) == access) return kErrorSuccess;
    if (h.refused == access) return h.refusal;
    RegKey handle = 0;
    const long r = m_system.OpenKey(p.root, p.path.c_str(), access, &handle);
    if (r != kErrorSuccess) {
        // Only the latest refused set is remembered, so a different refusal in between makes the
        // system answer again.
        h.refused = access;
        h.refusal = r;
        return r;
    }
    h.granted |= access;
    // This may be the first open able to read the values, so the held copy is filled while the
    // handle is there.
    if (!h.valuesKnown && (access & kKeyQueryValue) != 0) {
        h.valuesKnown = ReadSystemValues(handle, &h.values) == kErrorSuccess;
        if (!h.valuesKnown) h.values.clear();
    }
    m_system.CloseKey(handle);
    return kErrorSuccess;
}

// Adds rights to the held answer without opening the key, so Grant need not ask for them. A key
// that is not held, or is held as missing, is left alone.
void OverlayRegistry::Granted(RegKey root, const std::string& path, std::uint32_t access) {
    auto it = m_held->keys.find(KeyId(root, path));
    if (it != m_held->keys.end() && it->second.present) it->second.granted |= access;
}

// Fills in held values that the earlier open did not read. A failure is not kept: valuesKnown
// stays false and the next call tries again.
long OverlayRegistry::HeldValues(const Place& p, HeldKeys::Key& h) {
    if (h.valuesKnown) return kErrorSuccess;
    long r = kErrorSuccess;
    if (p.path.empty()) {
        r = ReadSystemValues(p.root, &h.values);
    } else {
        RegKeyHolder key(m_system);
        r = key.Open(p.root, p.path.c_str(), kKeyRead);
        if (r == kErrorSuccess) r = ReadSystemValues(key.Get(), &h.values);
        if (r == kErrorSuccess) h.granted |= kKeyRead;
    }
    if (r != kErrorSuccess) {
        h.values.clear();
        return r;
    }
    h.valuesKnown = true;
    return kErrorSuccess;
}

// Hands out the run's own list, not a copy, and SetValue and DeleteValue change it in place. The
// held list is copied in the first time, so the system's answer stays intact for Unchanged to
// compare with.
long OverlayRegistry::Values(const Place& p, std::vector<Value>** out) {
    const long e = Exists(p);
    if (e <= 0) return e == 0 ? kErrorFileNotFound : -e;
    Key& k = *Touch(p, kKeyRead);
    if (!k.valuesKnown) {
        if (!k.fresh) {
            HeldKeys::Key& h = HeldOf(p, kKeyRead);
            const long r = HeldValues(p, h);
            if (r != kErrorSuccess) return r;
            k.values = h.values;
        }
        k.valuesKnown = true;
    }
    *out = &k.values;
    return kErrorSuccess;
}

// Tells whether the system's key still is what the run sees. Without an entry the run has not
// touched it, and an entry whose values were not loaded cannot have had them changed. Otherwise
// the lists must match in order, name, type and bytes, so a value written back with its old
// content counts as unchanged.
bool OverlayRegistry::Unchanged(const Place& p) {
    auto run = m_keys.find(KeyId(p.root, p.path));
    if (run == m_keys.end()) return true;
    const Key& k = run->second;
    if (k.fresh || k.present != k.onSystem) return false;
    if (!k.valuesKnown) return true;
    const HeldKeys::Key& h = HeldOf(p, kKeyRead);
    if (!h.valuesKnown || h.values.size() != k.values.size()) return false;
    for (std::size_t i = 0; i < k.values.size(); ++i) {
        if (h.values[i].name != k.values[i].name || h.values[i].type != k.values[i].type ||
            h.values[i].data != k.values[i].data) {
            return false;
        }
    }
    return true;
}

// Held bytes are exact but for texts, which the narrow calls read in the
// ANSI code page, and names that page cannot hold: those are read again
// where the system keeps them, as long as the run has not changed the key.
long OverlayRegistry::ReadExact(RegKey root, const std::string& key, const std::string& name, ExactValue* out) {
    const long r = IRegistry::ReadExact(root, key, name, out);
    // A read that fails under plain ASCII names needs no second look; outside ASCII, the narrow
    // call may have missed a name that is there.
    const bool inexact = r == kErrorSuccess ? IsTextType(out->type) : !IsAscii(key) || !IsAscii(name);
    if (inexact && Unchanged(Place{root, key})) return m_system.ReadExact(root, key, name, out);
    return r;
}

long OverlayRegistry::ReadAllExact(RegKey root, const std::string& key, std::vector<ExactValue>* out) {
    // A key the run has not touched counts as unchanged too and goes straight to the system.
    if (Unchanged(Place{root, key})) return m_system.ReadAllExact(root, key, out);
    return IRegistry::ReadAllExact(root, key, out);
}

// Handle numbers are made up and mean something only in m_handles; calls to the system use the
// root and path instead.
RegKey OverlayRegistry::NewHandle(const Place& p, std::uint32_t access) {
    const RegKey h = m_next;
    m_next += 4;
    m_handles[h] = Handle{p, access};
    return h;
}

// Starts an entry with the tag, kind and place only. The caller fills in the result, the prior
// state and, when the change took hold, effective.
RecordedChange OverlayRegistry::Change(ChangeKind kind, const Place& p) const {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = kind;
    c.root = p.root;
    c.key = p.path;
    return c;
}

void OverlayRegistry::Record(RecordedChange c) { m_record.changes.push_back(std::move(c)); }

// Takes back the last entry when it is an open for change that found no key at p or below it: a
// program that tries to open A\B\C and then creates A\B leaves only the creation in the record.
// Only the last entry is looked at, so one recorded in between keeps the failed open.
void OverlayRegistry::LookedFor(const Place& p) {
    if (m_record.changes.empty()) return;
    const RecordedChange& last = m_record.changes.back();
    if (last.kind != ChangeKind::OpenForChange || last.result != kErrorFileNotFound || last.tag != m_tag ||
        !last.service.empty() || last.root != p.root) {
        return;
    }
    // The trailing backslash keeps A\Bc from counting as below A\B.
    const std::string below = p.path.empty() ? std::string() : p.path + "\\";
    if (SameName(last.key, p.path) || (p.path.empty() && !last.key.empty()) ||
        (last.key.size() > below.size() && SameName(last.key.substr(0, below.size()), below))) {
        m_record.changes.pop_back();
    }
}

// Only failures are recorded here, and only when rights to change were asked for; a successful
// open leaves no entry. out is written on success alone.
long OverlayRegistry::OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) {
    Place base;
    if (!Resolve(parent, &base, nullptr)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, path)};
    const long e = Exists(p, access);
    long r = e == 0 ? kErrorFileNotFound : e < 0 ? -e : kErrorSuccess;
    // When the system denied the very first open, Exists still answers 1. Grant then finds the
    // same rights refused and returns the code without a second call.
    if (r == kErrorSuccess) r = Grant(p, *Touch(p, access), access);
    if (r == kErrorSuccess) {
        *out = NewHandle(p, access);
    } else if ((access & (kKeySetValue | kKeyCreateSubKey)) != 0) {
        // Opened only to create below it: the key its path is made for was looked for.
        if (access == kKeyCreateSubKey) LookedFor(p);
        RecordedChange c = Change(ChangeKind::OpenForChange, p);
        c.result = r;
        Record(std::move(c));
    }
    return r;
}

// Opens the key if it is there, otherwise makes it in memory with its missing parents. Past the
// handle and deletion checks, each outcome leaves one entry for the full path asked for; parents
// made on the way get none.
long OverlayRegistry::CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) {
    Place base;
    Handle* handle = nullptr;
    if (!Resolve(parent, &base, &handle)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, name)};
    LookedFor(p);
    RecordedChange c = Change(ChangeKind::CreateKey, p);
    const long e = Exists(p, access);
    if (e < 0) {
        c.result = -e;
        Record(std::move(c));
        return -e;
    }
    if (e == 1) {
        // An existing key is merely opened, so the entry gets priorPresent and effective is not
        // set.
        c.priorPresent = true;
        c.result = Grant(p, *Touch(p, access), access);
        if (c.result == kErrorSuccess) *out = NewHandle(p, access);
        Record(c);
        return c.result;
    }
    // The system asks for the right to create below the parent, on the
    // handle and on the deepest key that exists.
    if (handle && (handle->access & kKeyCreateSubKey) == 0) {
        c.result = kErrorAccessDenied;
        Record(c);
        return c.result;
    }
    const std::vector<std::string> parts = SplitKeyPath(p.path);
    // The base has passed the deletion check, so the walk starts below it. With base A and name
    // B\C\D, where A\B is there, have goes from 1 to 2, existing becomes A\B, and the loop further
    // down makes C and D.
    std::size_t have = SplitKeyPath(base.path).size();
    std::string existing = base.path;
    while (have < parts.size()) {
        const std::string next = existing.empty() ? parts[have] : existing + "\\" + parts[have];
        if (Exists(Place{p.root, next}) != 1) break;
        existing = next;
        ++have;
    }
    const Place deepest{p.root, existing};
    // A root or a key the run made passes here without asking the system.
    c.result = Grant(deepest, *Touch(deepest, kKeyCreateSubKey), kKeyCreateSubKey);
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    for (std::size_t i = have; i < parts.size(); ++i) {
        existing = existing.empty() ? parts[i] : existing + "\\" + parts[i];
        // The entry may be there already, from a deletion or a look that found nothing. onSystem
        // is left as it stands, since DeleteKey needs to know that a remade key is among the
        // system's own subkeys.
        Key& k = m_keys[KeyId(p.root, existing)];
        k.present = true;
        k.fresh = true;
        k.unreadable = 0;
        k.valuesKnown = true;
        k.values.clear();
    }
    c.effective = true;
    *out = NewHandle(p, access);
    Record(std::move(c));
    return kErrorSuccess;
}

// An attempt on a valid handle is recorded whatever its result. The tests run in order and the
// first that fails gives the code; the values are loaded only when they have passed.
long OverlayRegistry::SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                               std::uint32_t size) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    RecordedChange c = Change(ChangeKind::SetValue, p);
    c.value = name ? name : "";
    c.type = type;
    // The data is copied before the tests, so the record of a refused write also shows what was to
    // be written.
    if (data && size) {
        const auto* b = static_cast<const std::uint8_t*>(data);
        c.data.assign(b, b + size);
    }
    if (Deleted(p)) {
        c.result = kErrorKeyDeleted;
    } else if (h && (h->access & kKeySetValue) == 0) {
        c.result = kErrorAccessDenied;
    } else if (!data && size) {
        c.result = kErrorInvalidParameter;
    }
    std::vector<Value>* values = nullptr;
    if (c.result == kErrorSuccess) c.result = Values(p, &values);
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    Value* at = nullptr;
    for (Value& v : *values) {
        if (SameName(v.name, c.value)) at = &v;
    }
    if (at) {
        // A value written again keeps its name as it was, and its place.
        c.priorPresent = true;
        // The old type and data have to go into the record before the lines below overwrite them.
        c.priorType = at->type;
        c.priorData = at->data;
        at->type = type;
        at->data = c.data;
    } else {
        // A new value goes to the end, which gives it the highest index in EnumValue.
        values->push_back(Value{c.value, type, c.data});
    }
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

// Common gate for QueryValue and EnumValue: a valid handle, a key not deleted, and the right to
// query. Roots have no handle entry and skip the last test.
long OverlayRegistry::ValuesToRead(RegKey key, std::vector<Value>** out) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    if (Deleted(p)) return kErrorKeyDeleted;
    if (h && (h->access & kKeyQueryValue) == 0) return kErrorAccessDenied;
    return Values(p, out);
}

long OverlayRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                                 std::uint32_t* size) {
    std::vector<Value>* values = nullptr;
    const long r = ValuesToRead(key, &values);
    if (r != kErrorSuccess) return r;
    const std::string n = name ? name : "";
    for (const Value& v : *values) {
        if (SameName(v.name, n)) return AnswerQueryValue(v.type, v.data, type, data, size);
    }
    return kErrorFileNotFound;
}

long OverlayRegistry::EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                                std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    std::vector<Value>* values = nullptr;
    const long r = ValuesToRead(key, &values);
    if (r != kErrorSuccess) return r;
    // The index counts the run's own list, so deleting a value moves the later ones down by one.
    if (index >= values->size()) return kErrorNoMoreItems;
    const Value& v = (*values)[index];
    return AnswerEnumValue(v.name, v.type, v.data, name, nameSize, type, data, dataSize);
}

// Deletes a key only when the run's view shows no subkeys, and then checks that the system would
// grant the delete right. A key with subkeys is refused before that right is asked for.
long OverlayRegistry::DeleteKey(RegKey parent, const char* subkey) {
    Place base;
    if (!Resolve(parent, &base, nullptr)) return kErrorInvalidHandle;
    if (Deleted(base)) return kErrorKeyDeleted;
    const Place p{base.root, JoinPath(base.path, subkey)};
    RecordedChange c = Change(ChangeKind::DeleteKey, p);
    // An empty subkey names the base itself, which is reported as not found rather than deleted.
    const long e = p.path == base.path ? 0 : Exists(p);
    if (e != 1) {
        c.result = e == 0 ? kErrorFileNotFound : -e;
        Record(c);
        return c.result;
    }
    c.priorPresent = true;
    const std::string id = KeyId(p.root, p.path);
    Key& k = *Touch(p, kKeyRead);
    // Subkeys as the run left them: those on the system less the ones it
    // deleted, and the ones it made.
    int subkeys = 0;
    if (!k.fresh) {
        HeldKeys::Key& h = HeldOf(p, kKeyRead);
        // A count of -2 means the probe has not been asked yet. The held number is the system's
        // own, without the run's changes, which the loop below applies afresh.
        if (h.subkeys == -2) h.subkeys = m_probe.SubkeyCount(p.root, p.path.c_str());
        subkeys = h.subkeys < 0 ? 0 : h.subkeys;
    }
    for (const auto& [other, mark] : m_keys) {
        if (!IsChildId(other, id)) continue;
        // Nothing of the system's lies below a key the run made, so only the run's own present
        // children count.
        if (k.fresh) {
            if (mark.present) ++subkeys;
            continue;
        }
        // Corrects the system's count by the run's marks. From 3, one deleted subkey gives 2 and
        // one newly made gives 3 again. A subkey deleted and then remade takes one away here and
        // adds one on the next line, which leaves the count alone.
        if (mark.onSystem && (!mark.present || mark.fresh)) --subkeys;
        if (mark.present && mark.fresh) ++subkeys;
    }
    if (subkeys > 0) {
        c.result = kErrorAccessDenied;
        Record(c);
        return c.result;
    }
    c.result = Grant(p, k, kKeyDelete);
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    // The entry stays as a mark of the deletion; if it were erased, Touch would copy the system's
    // key back in.
    k.present = false;
    k.fresh = false;
    k.valuesKnown = true;
    k.values.clear();
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

long OverlayRegistry::DeleteValue(RegKey key, const char* name) {
    Place p;
    Handle* h = nullptr;
    if (!Resolve(key, &p, &h)) return kErrorInvalidHandle;
    RecordedChange c = Change(ChangeKind::DeleteValue, p);
    c.value = name ? name : "";
    std::vector<Value>* values = nullptr;
    if (Deleted(p)) {
        c.result = kErrorKeyDeleted;
    } else if (h && (h->access & kKeySetValue) == 0) {
        c.result = kErrorAccessDenied;
    } else {
        c.result = Values(p, &values);
    }
    // values is set only when Values succeeds, so its use below depends on c.result.
    std::size_t at = 0;
    if (c.result == kErrorSuccess) {
        while (at < values->size() && !SameName((*values)[at].name, c.value)) ++at;
        if (at == values->size()) c.result = kErrorFileNotFound;
    }
    if (c.result != kErrorSuccess) {
        Record(c);
        return c.result;
    }
    c.priorPresent = true;
    // The erase below destroys this element, so its type and data are copied out first.
    c.priorType = (*values)[at].type;
    c.priorData = (*values)[at].data;
    values->erase(values->begin() + static_cast<std::ptrdiff_t>(at));
    c.effective = true;
    Record(std::move(c));
    return kErrorSuccess;
}

// Closing a root succeeds without effect. Other handles are only entries here, so no system call
// is needed.
long OverlayRegistry::CloseKey(RegKey key) {
    if (IsRoot(key)) return kErrorSuccess;
    return m_handles.erase(key) ? kErrorSuccess : kErrorInvalidHandle;
}

// --- services ---

bool OverlayServices::Fail(long code) {
    m_lastError = code;
    return false;
}

// Stamps the current tag, so the service calls need not set it themselves.
void OverlayServices::Record(RecordedChange c) {
    c.tag = m_tag;
    m_record.changes.push_back(std::move(c));
}

// Fails for handles that OpenNamedService did not give out, a manager handle for one, and for
// closed ones.
bool OverlayServices::NameOf(ScHandle h, std::string* name) const {
    auto it = m_names.find(h);
    if (it == m_names.end()) return false;
    *name = it->second;
    return true;
}

// Reads the service type and start type once per service through the caller's handle; after that
// the entry is the run's version. A failed read gives null and is not remembered, so a later call
// tries again.
OverlayServices::Service* OverlayServices::Config(ScHandle h, const std::string& name) {
    Service& s = m_services[LowerAscii(name)];
    if (s.configRead) return &s;
    std::uint32_t needed = 0;
    std::vector<std::uint8_t> buffer(sizeof(ServiceConfig));
    auto* record = reinterpret_cast<ServiceConfig*>(buffer.data());
    bool ok = m_system.QueryConfig(h, record, static_cast<std::uint32_t>(buffer.size()), &needed);
    // The first try has room for the record alone; the strings behind it need the size the system
    // reports.
    if (!ok && needed > buffer.size()) {
        buffer.resize(needed);
        record = reinterpret_cast<ServiceConfig*>(buffer.data());
        ok = m_system.QueryConfig(h, record, needed, &needed);
    }
    if (!ok) return nullptr;
    s.configRead = true;
    s.serviceType = record->dwServiceType;
    s.startType = record->dwStartType;
    return &s;
}

// The probe is asked once per service. From then on the state is the run's, as StartNamed and
// ControlService leave it.
std::uint32_t OverlayServices::State(const std::string& name) {
    Service& s = m_services[LowerAscii(name)];
    if (!s.stateRead) {
        s.state = m_probe.ServiceState(name.c_str());
        s.stateRead = true;
    }
    return s.state;
}

ScHandle OverlayServices::OpenManager(const char* machine, const char* database, std::uint32_t access) {
    const ScHandle h = m_system.OpenManager(machine, database, access);
    // The code has to be fetched straight after the failing call, before another system call can
    // replace it.
    if (!h) m_lastError = m_systemLastError ? m_systemLastError() : 0;
    return h;
}

ScHandle OverlayServices::OpenNamedService(ScHandle manager, const char* name, std::uint32_t access) {
    const ScHandle h = m_system.OpenNamedService(manager, name, access);
    if (h) {
        // The handle is the system's own, so the name is kept beside it for later calls to find
        // the service's entry.
        m_names[h] = name ? name : "";
        return h;
    }
    m_lastError = m_systemLastError ? m_systemLastError() : 0;
    if ((access & kServiceChangeRights) != 0) {
        RecordedChange c;
        c.kind = ChangeKind::OpenForChange;
        c.service = name ? name : "";
        c.result = m_lastError;
        Record(std::move(c));
    }
    return 0;
}

// Only works out how a start would end, from the state and start type the run sees; no start
// reaches the system. On success the service counts as running at once, so a second start is
// judged against that state.
bool OverlayServices::StartNamed(ScHandle service, std::uint32_t, const char**) {
    RecordedChange c;
    c.kind = ChangeKind::StartService;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    const std::uint32_t state = State(c.service);
    c.priorPresent = state == kStateRunning || state == kStateStartPending;
    const Service* config = Config(service, c.service);
    // A configuration that cannot be read says nothing of a disabled start.
    c.result = AnswerStart(config ? config->startType : kServiceDemandStart, state);
    if (c.result == 0) {
        m_services[LowerAscii(c.service)].state = kStateRunning;
        c.effective = true;
    }
    // c is moved into the record next, so its result is copied out first.
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool OverlayServices::ControlService(ScHandle service, std::uint32_t control, ServiceStatus* status) {
    RecordedChange c;
    c.kind = ChangeKind::StopService;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    const std::uint32_t state = State(c.service);
    // The engine sends no other control; one would change nothing here.
    if (control != kServiceControlStop) return Fail(AnswerControl(control, state, status != nullptr));
    c.priorPresent = state == kStateRunning;
    c.result = AnswerControl(control, state, status != nullptr);
    if (c.result == 0) {
        // The run sees the service as stopped from the next call on, though this status says that
        // the stop is pending.
        m_services[LowerAscii(c.service)].state = kStateStopped;
        std::memset(status, 0, sizeof *status);
        status->dwCurrentState = kStateStopPending;
        c.effective = true;
    }
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool OverlayServices::QueryConfig(ScHandle service, ServiceConfig* buffer, std::uint32_t bufferSize,
                                 std::uint32_t* needed) {
    const bool ok = m_system.QueryConfig(service, buffer, bufferSize, needed);
    if (!ok) return Fail(m_systemLastError ? m_systemLastError() : 0);
    std::string name;
    if (buffer && NameOf(service, &name)) {
        auto s = m_services.find(LowerAscii(name));
        // The rest of the answer is the system's; the start type follows the run once Config has
        // read it.
        if (s != m_services.end() && s->second.configRead) buffer->dwStartType = s->second.startType;
    }
    return true;
}

// Only the start type is carried into the run's view; the service type merely takes part in the
// check.
bool OverlayServices::ChangeConfig(ScHandle service, std::uint32_t serviceType, std::uint32_t startType,
                                  std::uint32_t, const char*, const char*, std::uint32_t*, const char*,
                                  const char*, const char*, const char*) {
    RecordedChange c;
    c.kind = ChangeKind::SetStartType;
    c.startType = startType;
    if (!NameOf(service, &c.service)) return Fail(kErrorInvalidHandle);
    Service* config = Config(service, c.service);
    std::uint32_t nowType = 0, nowStart = 0;
    if (config) {
        nowType = config->serviceType;
        nowStart = config->startType;
    }
    if (!config) {
        // The code of the failed read stands for the failed change. A 0 would pass for success
        // below, where config is used without a null test, so it is replaced.
        c.result = m_systemLastError ? m_systemLastError() : kErrorAccessDenied;
        if (c.result == 0) c.result = kErrorAccessDenied;
    } else {
        c.priorPresent = true;
        c.priorStartType = nowStart;
        c.result = AnswerConfigChange(serviceType != kServiceNoChange ? serviceType : nowType,
                                      startType != kServiceNoChange ? startType : nowStart);
    }
    if (c.result == 0) {
        if (startType != kServiceNoChange) config->startType = startType;
        c.effective = true;
    }
    const long result = c.result;
    Record(std::move(c));
    return result == 0 ? true : Fail(result);
}

bool OverlayServices::CloseHandle(ScHandle handle) {
    // The system may give the same handle value out again, so the old name must not stay behind.
    m_names.erase(handle);
    return m_system.CloseHandle(handle);
}

// --- system ---

// The overlay cannot know how a program it does not start would end; it
// assumes it starts.
void OverlaySystem::RecordProgram(const char* file, const std::string& parameters, const char* directory) {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = ChangeKind::StartProgram;
    c.file = file ? file : "";
    c.parameters = parameters;
    c.hasDirectory = directory != nullptr;
    c.directory = directory ? directory : "";
    // The start counts as done for the run, and assumed marks that this was taken for granted
    // rather than worked out.
    c.effective = true;
    c.assumed = true;
    m_record.changes.push_back(std::move(c));
}

// The caller is told that the program started, though only its file, parameters and directory are
// noted.
bool OverlaySystem::StartProgram(const StartRecord& record) {
    RecordProgram(record.lpFile, record.lpParameters ? record.lpParameters : "", record.lpDirectory);
    return true;
}

void OverlaySystem::Sleep(std::uint32_t milliseconds) {
    RecordedChange c;
    c.tag = m_tag;
    c.kind = ChangeKind::Wait;
    c.milliseconds = milliseconds;
    c.effective = true;  // nothing is waited for: the overlay takes no time
    m_record.changes.push_back(std::move(c));
}

std::intptr_t OverlaySystem::ShellOpen(std::uintptr_t, const char* verb, const char* file,
                                      const char* parameters, const char* directory, int) {
    // The verb is written in front of the parameters: no verb and the parameters /x give open /x,
    // and no verb without parameters gives open.
    RecordProgram(file, std::string(verb ? verb : "open") + (parameters ? std::string(" ") + parameters : ""),
                  directory);
    return 42;  // above 32: started
}

// Hands the three parts the same record and tag, so their entries stand in one sequence.
// m_platform points at members of this object and must not be used after it is gone. The prompts
// are the real ones, so message boxes are not held back here. Overlays given the same held share
// what the system answered.
StateOverlay::StateOverlay(const Platform& real, IStateProbe& probe, std::function<long()> systemLastError,
                           std::shared_ptr<HeldKeys> held)
    : m_registry(*real.registry, probe, m_record, m_tag, std::move(held)),
      m_services(*real.services, probe, m_record, m_tag, std::move(systemLastError)),
      m_system(*real.system, m_record, m_tag),
      m_platform{&m_registry, &m_services, &m_system, real.prompts} {}

}  // namespace ql
