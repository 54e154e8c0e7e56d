// The backend a contract test runs against: the in-memory stand-in in the
// native build, the real one (Wine's) in the Windows build. A scratch key
// under HKEY_CURRENT_USER keeps each test apart from the others and from
// whatever the prefix holds.
#pragma once
#include <string>
#include <vector>

#include "platform/platform.h"

namespace qltest {

bool IsRealBackend();
ql::IRegistry& ContractRegistry();
// Creates an empty, uniquely named key below HKCU and returns its path.
std::string NewScratchKey();
// Removes a scratch key with everything below it.
void RemoveScratchKey(const std::string& path);

// A registry to check the two views against: the system's own (Wine's,
// whose prefix is 32-bit or 64-bit), or the in-memory one with and without
// the 64-bit system it can model.
struct ViewBackend {
    const char* name;
    ql::IRegistry* registry;
    bool twoViews;  // a 32-bit caller on a 64-bit system
};
std::vector<ViewBackend> ViewBackends();

class ScratchKey {
public:
    ScratchKey() : m_path(NewScratchKey()) {}
    ~ScratchKey() { RemoveScratchKey(m_path); }
    const std::string& Path() const { return m_path; }
    std::string Sub(const std::string& rel) const { return m_path + "\\" + rel; }

private:
    std::string m_path;
};

}  // namespace qltest
