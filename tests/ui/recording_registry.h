// A registry that forwards to another one and writes down every call, so a
// test can check the order of opens, writes and closes against the real
// registry.
#pragma once
#include <string>
#include <vector>

#include "tests/support/forwarding.h"

namespace qltest {

class RecordingRegistry : public qltest::ForwardingRegistry {
public:
    using qltest::ForwardingRegistry::ForwardingRegistry;

    // "open PATH ACCESS(hex) -> rc", "set NAME TYPE SIZE", "enum INDEX NAMESIZE DATASIZE -> rc",
    // "close", ...
    std::vector<std::string> calls;
    int openKeys = 0;  // opened and not yet closed

protected:
    void Before(const qltest::RegistryCall& c) override;
    void After(const qltest::RegistryCall& c) override;

private:
    std::string m_enumLine;  // the sizes as they went in
};

}  // namespace qltest
