// Fuzzes the registry policy file reader behind show-gpo: any bytes are read
// without a crash, a leak or undefined behaviour, and either refused with a
// reason on one line or read. What is read and may stand in a policy file
// is written again; that file must read back to the same changes and write
// to the same bytes a second time.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/gpo_format.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "registry_pol_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlcli;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<PolicyChange> read;
    std::string error;
    if (!ReadRegistryPol(bytes, &read, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        return 0;
    }
    // The writer takes only changes a policy file can carry.
    std::vector<PolicyChange> carried;
    for (const PolicyChange& c : read) {
        if (PolicyProblem(c).empty()) carried.push_back(c);
    }
    const std::string written = WriteRegistryPol(carried);
    std::vector<PolicyChange> back;
    if (!ReadRegistryPol(written, &back, &error)) qlfuzz::Fail(kTarget, "what was written does not read back", error);
    if (back != carried) qlfuzz::Fail(kTarget, "a change differs after writing and reading", std::to_string(back.size()));
    if (WriteRegistryPol(back) != written) qlfuzz::Fail(kTarget, "writing again gives other bytes", "");
    return 0;
}
