// An in-memory registry that behaves as the program relies on the real one to
// behave: case-insensitive key names, opening a missing key fails and creates
// nothing, reads with a buffer limit fail when the data is larger, a key with
// subkeys cannot be deleted, values enumerate in a stable order. Tests can
// refuse access to a key, make a given call fail, and count open handles.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/error_codes.h"
#include "platform/registry.h"

namespace ql {

class MemoryRegistry : public IRegistry {
public:
    enum class Op { Open, Create, Set, Query, Enum, DeleteKey, DeleteValue, Close, kCount };

    struct Value {
        std::string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };

    MemoryRegistry();
    ~MemoryRegistry() override;

    long OpenKey(RegKey parent, const char* path, std::uint32_t access, RegKey* out) override;
    long CreateKey(RegKey parent, const char* name, std::uint32_t access, RegKey* out) override;
    long SetValue(RegKey key, const char* name, std::uint32_t type, const void* data,
                  std::uint32_t size) override;
    long QueryValue(RegKey key, const char* name, std::uint32_t* type, void* data,
                    std::uint32_t* size) override;
    long EnumValue(RegKey key, std::uint32_t index, char* name, std::uint32_t* nameSize,
                   std::uint32_t* type, void* data, std::uint32_t* dataSize) override;
    long DeleteKey(RegKey parent, const char* subkey) override;
    long DeleteValue(RegKey key, const char* name) override;
    long CloseKey(RegKey key) override;
    bool TwoViews() override { return m_wow64; }

    // --- test set-up and inspection (paths are relative to a root) ---
    void CreatePath(RegKey root, const std::string& path);
    void Put(RegKey root, const std::string& path, const std::string& name, std::uint32_t type,
             const std::vector<std::uint8_t>& data);
    void PutDword(RegKey root, const std::string& path, const std::string& name, std::uint32_t v);
    void PutString(RegKey root, const std::string& path, const std::string& name,
                   const std::string& text);  // stored with its terminating zero
    bool KeyExists(RegKey root, const std::string& path) const;
    bool Get(RegKey root, const std::string& path, const std::string& name, Value* out) const;
    std::vector<std::string> SubkeyNames(RegKey root, const std::string& path) const;
    // A snapshot of everything below the roots, for comparing whole states.
    std::string Dump() const;

    // Opening (root, path) with any access bit in deniedMask fails with
    // ERROR_ACCESS_DENIED, as it does for a user without rights.
    void RefuseAccess(RegKey root, const std::string& path, std::uint32_t deniedMask);
    // The nth (0-based) call of op from now fails with error.
    void FailCall(Op op, int nth, long error = kErrorAccessDenied);
    void ClearFailures();

    // Makes the store a 64-bit system that a 32-bit caller sees: a path
    // opened, created or deleted reaches the 32-bit view of a redirected key
    // (its Wow6432Node copy) unless the root, the access or the handle it
    // starts from asks for the 64-bit view. A call below a handle is
    // redirected by the whole path it names (the handle's key and the path
    // below it), in the view the handle's open asked for, as the seam's
    // Win32 backend passes it on. Off, there is one view, as on 32-bit
    // Windows. The set-up and inspection calls above always take the path
    // as stored (Wow6432Node spelled out).
    void SetWow64(bool on) { m_wow64 = on; }
    // The stored path that an open of (root, path) reaches.
    std::string StoredPath(RegKey root, const std::string& path) const;
    bool Wow64() const { return m_wow64; }

    int OpenHandles() const { return static_cast<int>(m_handles.size()); }
    int Calls(Op op) const { return m_calls[static_cast<int>(op)]; }

    // Each changing call, as "set HKCU\path name", "delkey ...", "delval ...",
    // "create ..." in order; for tests that check what was written when.
    const std::vector<std::string>& Log() const { return m_log; }
    void ClearLog() { m_log.clear(); }

private:
    struct Node;
    struct Handle {
        std::shared_ptr<Node> node;
        std::uint32_t access;
        RegView view;  // the view its open asked for
    };

    // The key behind a root or handle, and the rights the handle holds.
    long Resolve(RegKey key, std::shared_ptr<Node>* node, std::uint32_t* access);
    std::shared_ptr<Node> Walk(std::shared_ptr<Node> from, const std::string& path) const;
    std::shared_ptr<Node> WalkConst(RegKey root, const std::string& path) const;
    // The view a call from parent with access asks for.
    RegView ViewAsked(RegKey parent, std::uint32_t access) const;
    // The key (*base) and the stored path below it that (parent, path)
    // reaches for a call with access; an error when parent is no key.
    long Redirect(RegKey parent, const std::string& path, std::uint32_t access, std::shared_ptr<Node>* base,
                  std::string* where);
    std::shared_ptr<Node> Ensure(RegKey root, const std::string& path);
    std::shared_ptr<Node> EnsureBelow(std::shared_ptr<Node> from, const std::string& path);
    bool Refused(const std::shared_ptr<Node>& node, std::uint32_t access) const;
    bool Fails(Op op, long* error);
    RegKey NewHandle(std::shared_ptr<Node> node, std::uint32_t access, RegView view);
    std::string PathOf(const std::shared_ptr<Node>& node) const;

    std::map<RegKey, std::shared_ptr<Node>> m_roots;
    std::map<RegKey, Handle> m_handles;
    RegKey m_nextHandle = 0x1000;
    struct Refusal {
        std::shared_ptr<Node> node;
        RegKey root;
        std::string path;
        std::uint32_t mask;
    };
    std::vector<Refusal> m_refusals;
    struct Failure {
        Op op;
        int remaining;
        long error;
    };
    std::vector<Failure> m_failures;
    int m_calls[static_cast<int>(Op::kCount)] = {};
    std::vector<std::string> m_log;
    bool m_wow64 = false;
};

}  // namespace ql
