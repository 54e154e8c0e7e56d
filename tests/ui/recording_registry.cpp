#include "tests/ui/recording_registry.h"

#include <cstdio>

namespace qltest {

namespace {
using Op = qltest::RegistryCall::Op;

std::string Hex(std::uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%lX", static_cast<unsigned long>(v));
    return buf;
}
std::string Root(ql::RegKey k) {
    if (k == ql::kLocalMachine) return "HKLM\\";
    if (k == ql::kCurrentUser) return "HKCU\\";
    return "";
}
std::string SizeText(const std::uint32_t* size) { return size ? std::to_string(*size) : "-"; }
}  // namespace

void RecordingRegistry::Before(const qltest::RegistryCall& c) {
    switch (c.op) {
        case Op::Set:
            calls.push_back("set " + std::string(c.name) + " " + std::to_string(c.type) + " " +
                            std::to_string(c.size));
            break;
        case Op::Query: calls.push_back("query " + std::string(c.name)); break;
        case Op::Enum:
            m_enumLine = "enum " + std::to_string(c.index) + " " + SizeText(c.nameSize) + " " +
                         SizeText(c.dataSize);
            break;
        case Op::DeleteKey: calls.push_back("deletekey " + std::string(c.name)); break;
        case Op::DeleteValue: calls.push_back("deletevalue " + std::string(c.name)); break;
        case Op::Close:
            --openKeys;
            calls.push_back("close");
            break;
        case Op::Open:
        case Op::Create: break;
    }
}

void RecordingRegistry::After(const qltest::RegistryCall& c) {
    const std::string rc = " -> " + std::to_string(c.result);
    switch (c.op) {
        case Op::Open:
        case Op::Create:
            if (c.result == 0) ++openKeys;
            calls.push_back((c.op == Op::Open ? "open " : "create ") + Root(c.key) + c.name + " " +
                            Hex(c.access) + rc);
            break;
        case Op::Enum: calls.push_back(m_enumLine + rc); break;
        default: break;
    }
}

}  // namespace qltest
