// The Group Policy files' golden files, written by hand from the formats'
// descriptions, and the changes the registry policy file among them holds;
// for the format tests and for the export's tests that compare with them.
// QL_SOURCE_DIR names the source tree.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/formats/gpo_format.h"

namespace qltest {

using qlcli::Bytes;
using qlcli::PolicyChange;
using qlcli::PolicyKind;

inline std::string Source(const std::string& rel) { return std::string(QL_SOURCE_DIR) + "/" + rel; }

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A golden file of hex bytes with # comments.
inline std::string GoldenHex(const std::string& name) {
    std::string bytes, digits;
    std::istringstream in(ReadText(Source("tests/formats/golden/" + name)));
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        for (char c : line) {
            if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
        }
    }
    EXPECT_EQ(0u, digits.size() % 2) << name;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    }
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

inline PolicyChange Set(const std::string& key, const std::string& name, std::uint32_t type, Bytes data) {
    return PolicyChange{PolicyKind::SetValue, key, name, type, std::move(data)};
}
inline PolicyChange Del(const std::string& key, const std::string& name) {
    return PolicyChange{PolicyKind::DeleteValue, key, name, 0, {}};
}
inline PolicyChange KeyOnly(PolicyKind kind, const std::string& key) { return PolicyChange{kind, key, "", 0, {}}; }

// What tests/formats/golden/registry_pol.hex holds, entry by entry.
inline std::vector<PolicyChange> GoldenChanges() {
    return {
        Set("A\\B", "V", ql::kRegDword, {1, 0, 0, 0}),
        Set("K", "Type", ql::kRegSz, {'N', 'o', 'S', 'y', 'n', 'c', 0}),
        Set("K", "T2", ql::kRegSz, {0xE4, 0x80, 0}),
        Set("K", "Bin", ql::kRegBinary, {0}),
        Del("Run", "MSMSGS"),
        KeyOnly(PolicyKind::DeleteKey, "X\\Ext\\{c9}"),
        KeyOnly(PolicyKind::CreateKey, "P\\Q"),
    };
}

}  // namespace qltest
