/*
 * Keeps a registry as a tree of shared nodes under four roots, with open handles in a map that
 * points into it. The registry calls first pass through the planned-failure check, then turn a
 * root or handle into a node, by way of the 32-bit path redirection where a subkey path is given,
 * and then check rights. Changes made this way are logged. The set-up and inspection calls go
 * straight to the stored path, without failures, rights, redirection or log. Children and values
 * stay in creation order, which enumeration and the dump rely on.
 */
#include "platform/memory/memory_registry.h"

#include <algorithm>

#include "base/names.h"
#include "platform/value_answers.h"
#include "base/wow64_keys.h"

namespace ql {

namespace {

// Expects a plain root without view marks, as the nodes and stored refusals hold it; other values
// give "?".
const char* RootName(RegKey root) {
    switch (root) {
        case kClassesRoot: return "HKCR";
        case kCurrentUser: return "HKCU";
        case kLocalMachine: return "HKLM";
        case kUsers: return "HKU";
        default: return "?";
    }
}

}  // namespace

// One key. Parents own their children, while the link upwards is weak so that the two do not keep
// each other alive. A root has an empty name, and the upward walks use that to leave it out of
// paths. An open handle shares ownership, so a node can outlive its removal from the tree.
struct MemoryRegistry::Node {
    std::string name;
    RegKey root = 0;
    std::weak_ptr<Node> parent;
    std::vector<std::shared_ptr<Node>> children;  // creation order
    std::vector<Value> values;                    // creation order
    // Set when the key leaves the tree, so that handles still holding the node can be told that
    // the key is gone.
    bool deleted = false;

    std::shared_ptr<Node> Child(const std::string& n) const {
        for (const auto& c : children) {
            if (SameName(c->name, n)) return c;
        }
        return nullptr;
    }
    // The pointer goes into the values vector, so it must not be kept across an insertion or
    // removal.
    Value* FindValue(const std::string& n) {
        for (auto& v : values) {
            if (SameName(v.name, n)) return &v;
        }
        return nullptr;
    }
};

MemoryRegistry::MemoryRegistry() {
    for (RegKey r : {kClassesRoot, kCurrentUser, kLocalMachine, kUsers}) {
        auto n = std::make_shared<Node>();
        n->root = r;
        m_roots[r] = n;
    }
}

MemoryRegistry::~MemoryRegistry() = default;

// Counts the call, then lets the planned failures for this operation count down. With nth = 2, two
// calls pass (2 to 1, 1 to 0) and the third finds 0, fails and removes the entry, so a plan fires
// once. Callers run this before their own checks, so calls that fail for other reasons are counted
// too.
bool MemoryRegistry::Fails(Op op, long* error) {
    ++m_calls[static_cast<int>(op)];
    for (auto it = m_failures.begin(); it != m_failures.end(); ++it) {
        if (it->op != op) continue;
        if (it->remaining == 0) {
            *error = it->error;
            m_failures.erase(it);
            return true;
        }
        --it->remaining;
    }
    return false;
}

// The access bits come first, with the 64-bit one winning if both are set, then the view marked on
// a root, then the view kept with the parent handle. This is how a view chosen at one open carries
// on to the keys opened below it.
RegView MemoryRegistry::ViewAsked(RegKey parent, std::uint32_t access) const {
    if ((access & kKeyWow64_64Key) != 0) return RegView::Bits64;
    if ((access & kKeyWow64_32Key) != 0) return RegView::Bits32;
    if (IsRoot(parent)) return ViewOf(parent);
    auto h = m_handles.find(parent);
    return h == m_handles.end() ? RegView::Default : h->second.view;
}

std::string MemoryRegistry::StoredPath(RegKey root, const std::string& path) const {
    if (!m_wow64 || ViewOf(root) == RegView::Bits64) return path;
    return Wow64Path32(PlainRoot(root), path);
}

// On return, base and where together name the stored key, which need not exist yet. Without two
// views, or in the 64-bit view, they are simply the parent's node and the path as given.
long MemoryRegistry::Redirect(RegKey parent, const std::string& path, std::uint32_t access,
                              std::shared_ptr<Node>* base, std::string* where) {
    if (long r = Resolve(parent, base, nullptr)) return r;
    *where = path;
    if (!m_wow64 || ViewAsked(parent, access) == RegView::Bits64) return kErrorSuccess;
    // The redirector looks at the whole path, from the root: below a handle
    // too, so a shared key's redirected subkey (a classes key's CLSID) is
    // still found in the 32-bit view.
    std::string full;
    // Climbs to the root, putting each name in front: from a handle on A\B, full becomes "B" and
    // then "A\B". The path asked for is added after that.
    for (auto n = *base; n; n = n->parent.lock()) {
        if (!n->name.empty()) full = n->name + (full.empty() ? "" : "\\" + full);
    }
    const RegKey root = (*base)->root;
    if (!path.empty()) full += (full.empty() ? "" : "\\") + path;
    const std::string redirected = Wow64Path32(root, full);
    // A redirected path is counted from the root, so the base must move there too. An unchanged
    // one keeps the parent's node and the short path.
    if (redirected != full) {
        *base = m_roots.at(root);
        *where = redirected;
    }
    return kErrorSuccess;
}

// Roots are looked up first and hold full access without an open. An unknown handle and a handle
// whose key was deleted give different errors. access may be null when the caller needs only the
// node.
long MemoryRegistry::Resolve(RegKey key, std::shared_ptr<Node>* node, std::uint32_t* access) {
    auto r = m_roots.find(PlainRoot(key));
    if (r != m_roots.end()) {
        *node = r->second;
        if (access) *access = kKeyAllAccess;
        return kErrorSuccess;
    }
    auto h = m_handles.find(key);
    if (h == m_handles.end()) return kErrorInvalidHandle;
    // The handle stays valid after its key is deleted; only the key is gone.
    if (h->second.node->deleted) return kErrorKeyDeleted;
    *node = h->second.node;
    if (access) *access = h->second.access;
    return kErrorSuccess;
}

// Returns null as soon as one part is missing and creates nothing; a path without parts gives back
// the starting node.
std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::Walk(std::shared_ptr<Node> from,
                                                          const std::string& path) const {
    for (const auto& part : SplitKeyPath(path)) {
        if (!from) return nullptr;
        from = from->Child(part);
    }
    return from;
}

std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::WalkConst(RegKey root,
                                                               const std::string& path) const {
    auto r = m_roots.find(PlainRoot(root));
    if (r == m_roots.end()) return nullptr;
    return Walk(r->second, path);
}

// Makes whatever is missing on the path. A root that is not one of the four makes at() throw.
std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::Ensure(RegKey root, const std::string& path) {
    return EnsureBelow(m_roots.at(PlainRoot(root)), path);
}

std::shared_ptr<MemoryRegistry::Node> MemoryRegistry::EnsureBelow(std::shared_ptr<Node> cur,
                                                                 const std::string& path) {
    for (const auto& part : SplitKeyPath(path)) {
        auto next = cur->Child(part);
        if (!next) {
            next = std::make_shared<Node>();
            next->name = part;
            next->root = cur->root;
            next->parent = cur;
            // Appending keeps the children in creation order, which SubkeyNames and Dump show.
            cur->children.push_back(next);
        }
        cur = next;
    }
    return cur;
}

// Compares full paths as lower-case text, so a refusal covers exactly that key and not its
// subkeys. It can be set before the key exists and still holds after the key is deleted and made
// again. One shared bit is enough: denying kKeySetValue also refuses an open that asks for
// kKeyAllAccess.
bool MemoryRegistry::Refused(const std::shared_ptr<Node>& node, std::uint32_t access) const {
    const std::string full = LowerAscii(PathOf(node));
    for (const auto& r : m_refusals) {
        const std::string refused =
            LowerAscii(std::string(RootName(r.root)) + (r.path.empty() ? "" : "\\" + r.path));
        if (refused == full && (access & r.mask) != 0) return true;
    }
    return false;
}

std::string MemoryRegistry::PathOf(const std::shared_ptr<Node>& node) const {
    std::vector<std::string> parts;
    for (auto n = node; n; n = n->parent.lock()) {
        if (!n->name.empty()) parts.push_back(n->name);
    }
    std::string p = RootName(node->root);
    // The names were gathered from the key upwards, so they are read backwards: "B", "A" under
    // HKCU becomes "HKCU\A\B".
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) p += "\\" + *it;
    return p;
}

// Numbers rise by 4 from the first (0x1000, 0x1004) and a closed one is not handed out again, so
// using a handle after its close is reported as invalid instead of reaching another key.
RegKey MemoryRegistry::NewHandle(std::shared_ptr<Node> node, std::uint32_t access, RegView view) {
    RegKey h = m_nextHandle;
    m_nextHandle += 4;
    m_handles[h] = Handle{std::move(node), access, view};
    return h;
}

long MemoryRegistry::OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) {
    long err;
    if (Fails(Op::Open, &err)) return err;
    std::shared_ptr<Node> base;
    std::string where;
    if (long r = Redirect(parent, path ? path : "", access, &base, &where)) return r;
    auto node = Walk(base, where);
    if (!node || node->deleted) return kErrorFileNotFound;
    // Rights are checked once the key is found, so a missing key reports "not found" even where a
    // refusal is set for its path. out is written only on success.
    if (Refused(node, access)) return kErrorAccessDenied;
    *out = NewHandle(node, access, ViewAsked(parent, access));
    return kErrorSuccess;
}

long MemoryRegistry::CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) {
    long err;
    if (Fails(Op::Create, &err)) return err;
    std::shared_ptr<Node> base;
    std::string where;
    if (long r = Redirect(parent, name ? name : "", access, &base, &where)) return r;
    auto existing = Walk(base, where);
    // An existing key is opened under the same refusal check as OpenKey, and nothing is logged,
    // since nothing changed.
    if (existing) {
        if (Refused(existing, access)) return kErrorAccessDenied;
    } else {
        // Creation is checked against the parent key's own security, not
        // against the rights its handle was opened with: a read-only handle
        // creates where the key allows it.
        if (Refused(base, kKeyCreateSubKey)) return kErrorAccessDenied;
        existing = EnsureBelow(base, where);
        // One line names the deepest key, even when several levels were made on the way.
        m_log.push_back("create " + PathOf(existing));
    }
    *out = NewHandle(existing, access, ViewAsked(parent, access));
    return kErrorSuccess;
}

long MemoryRegistry::SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                              std::uint32_t size) {
    long err;
    if (Fails(Op::Set, &err)) return err;
    std::shared_ptr<Node> node;
    std::uint32_t granted = 0;
    if (long r = Resolve(key, &node, &granted)) return r;
    // The rights fixed when the handle was opened decide here; a refusal added later does not
    // affect a handle already open.
    if ((granted & kKeySetValue) == 0) return kErrorAccessDenied;
    const std::string n = name ? name : "";
    std::vector<std::uint8_t> bytes;
    // Null data or a size of zero stores an empty value instead of failing.
    if (data && size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.assign(p, p + size);
    }
    // Replacing a value keeps its place in the order and the spelling of its first name; only a
    // new name goes to the end.
    if (Value* v = node->FindValue(n)) {
        v->type = type;
        v->data = std::move(bytes);
    } else {
        node->values.push_back(Value{n, type, std::move(bytes)});
    }
    m_log.push_back("set " + PathOf(node) + " [" + n + "]");
    return kErrorSuccess;
}

long MemoryRegistry::QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                                std::uint32_t* size) {
    long err;
    if (Fails(Op::Query, &err)) return err;
    std::shared_ptr<Node> node;
    std::uint32_t granted = 0;
    if (long r = Resolve(key, &node, &granted)) return r;
    // Reading needs its own right: a handle opened only for setting values is refused here.
    if ((granted & kKeyQueryValue) == 0) return kErrorAccessDenied;
    Value* v = node->FindValue(name ? name : "");
    if (!v) return kErrorFileNotFound;
    return AnswerQueryValue(v->type, v->data, type, data, size);
}

long MemoryRegistry::EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                               std::uint32_t* type, void* data, std::uint32_t* dataSize) {
    long err;
    if (Fails(Op::Enum, &err)) return err;
    std::shared_ptr<Node> node;
    std::uint32_t granted = 0;
    if (long r = Resolve(key, &node, &granted)) return r;
    if ((granted & kKeyQueryValue) == 0) return kErrorAccessDenied;
    // The index is a position in creation order. Deleting value 0 moves value 1 to 0, so a caller
    // that deletes while counting upwards skips values.
    if (index >= node->values.size()) return kErrorNoMoreItems;
    const Value& v = node->values[index];
    return AnswerEnumValue(v.name, v.type, v.data, name, nameSize, type, data, dataSize);
}

long MemoryRegistry::DeleteKey(RegKey parent, const char* subkey) {
    long err;
    if (Fails(Op::DeleteKey, &err)) return err;
    std::shared_ptr<Node> base;
    std::string where;
    // No access bits are passed, so the view comes from the parent root or handle alone.
    if (long r = Redirect(parent, subkey ? subkey : "", 0, &base, &where)) return r;
    auto node = Walk(base, where);
    // An empty path would name the parent itself, and that key is not deleted through its own
    // handle.
    if (!node || node == base || where.empty()) return kErrorFileNotFound;
    if (!node->children.empty()) return kErrorAccessDenied;
    auto owner = node->parent.lock();
    const std::string gone = PathOf(node);
    auto& sib = owner->children;
    sib.erase(std::remove(sib.begin(), sib.end(), node), sib.end());
    // The node may live on in open handles; from here Resolve answers kErrorKeyDeleted for them,
    // while closing them still works.
    node->deleted = true;
    m_log.push_back("delkey " + gone);
    return kErrorSuccess;
}

long MemoryRegistry::DeleteValue(RegKey key, const char* name) {
    long err;
    if (Fails(Op::DeleteValue, &err)) return err;
    std::shared_ptr<Node> node;
    std::uint32_t granted = 0;
    if (long r = Resolve(key, &node, &granted)) return r;
    // Deleting a value needs the same right as setting one.
    if ((granted & kKeySetValue) == 0) return kErrorAccessDenied;
    const std::string n = name ? name : "";
    auto& vals = node->values;
    for (auto it = vals.begin(); it != vals.end(); ++it) {
        if (SameName(it->name, n)) {
            vals.erase(it);
            m_log.push_back("delval " + PathOf(node) + " [" + n + "]");
            return kErrorSuccess;
        }
    }
    return kErrorFileNotFound;
}

long MemoryRegistry::CloseKey(RegKey key) {
    long err = kErrorSuccess;
    // A failed close still lets the handle go, as the platform does: no
    // caller can retry a close, so keeping it would only leak it.
    const bool failed = Fails(Op::Close, &err);
    // Roots are not in the handle map, so closing one changes nothing and succeeds unless a
    // failure was planned.
    if (IsRoot(key)) return failed ? err : kErrorSuccess;
    const bool known = m_handles.erase(key) != 0;
    if (failed) return err;
    return known ? kErrorSuccess : kErrorInvalidHandle;
}

void MemoryRegistry::CreatePath(RegKey root, const std::string& path) { Ensure(root, path); }

// Creates the key if needed and replaces a value of the same name, ignoring case. Nothing is
// logged, so set-up does not mix with the changes a test looks for.
void MemoryRegistry::Put(RegKey root, const std::string& path, const std::string& name,
                         std::uint32_t type, const std::vector<std::uint8_t>& data) {
    auto node = Ensure(root, path);
    if (Value* v = node->FindValue(name)) {
        v->type = type;
        v->data = data;
    } else {
        node->values.push_back(Value{name, type, data});
    }
}

// Stores the low byte first, as Windows does: 0x01020304 becomes 04 03 02 01.
void MemoryRegistry::PutDword(RegKey root, const std::string& path, const std::string& name,
                              std::uint32_t v) {
    Put(root, path, name, kRegDword,
        {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
         static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
}

void MemoryRegistry::PutString(RegKey root, const std::string& path, const std::string& name,
                               const std::string& text) {
    std::vector<std::uint8_t> d(text.begin(), text.end());
    // The zero counts towards the stored size: "ab" takes three bytes.
    d.push_back(0);
    Put(root, path, name, kRegSz, d);
}

bool MemoryRegistry::KeyExists(RegKey root, const std::string& path) const {
    return WalkConst(root, path) != nullptr;
}

// out may be null when only the presence matters, and it is left alone when the value is not
// found.
bool MemoryRegistry::Get(RegKey root, const std::string& path, const std::string& name,
                         Value* out) const {
    auto node = WalkConst(root, path);
    if (!node) return false;
    for (const auto& v : node->values) {
        if (SameName(v.name, name)) {
            if (out) *out = v;
            return true;
        }
    }
    return false;
}

// A missing key and a key without subkeys both give an empty list; KeyExists tells them apart.
std::vector<std::string> MemoryRegistry::SubkeyNames(RegKey root, const std::string& path) const {
    std::vector<std::string> names;
    if (auto node = WalkConst(root, path)) {
        for (const auto& c : node->children) names.push_back(c->name);
    }
    return names;
}

// Walks the tree with its own stack, parents before their subkeys. The text follows creation
// order, so two states with the same content made in a different order give different dumps.
std::string MemoryRegistry::Dump() const {
    std::string out;
    std::vector<std::shared_ptr<Node>> stack;
    for (const auto& r : m_roots) stack.push_back(r.second);
    while (!stack.empty()) {
        auto n = stack.back();
        stack.pop_back();
        out += "[" + PathOf(n) + "]\n";
        for (const auto& v : n->values) {
            out += "  \"" + v.name + "\" " + std::to_string(v.type) + ":";
            static const char* hex = "0123456789abcdef";
            for (auto b : v.data) {
                // Two digits per byte, high half first: 0x1f gives "1f".
                out += hex[b >> 4];
                out += hex[b & 15];
            }
            out += "\n";
        }
        // Pushed in reverse, so that the first child made is the first one taken off the stack.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

void MemoryRegistry::RefuseAccess(RegKey root, const std::string& path, std::uint32_t deniedMask) {
    // Only the root and path are matched later, so the node stays null; PlainRoot lets the refusal
    // hold whichever view the root was marked with.
    m_refusals.push_back(Refusal{nullptr, PlainRoot(root), path, deniedMask});
}

void MemoryRegistry::FailCall(Op op, int nth, long error) {
    m_failures.push_back(Failure{op, nth, error});
}

// Drops the refusals along with the planned failures. The call counts and the log stay.
void MemoryRegistry::ClearFailures() {
    m_failures.clear();
    m_refusals.clear();
}

}  // namespace ql
