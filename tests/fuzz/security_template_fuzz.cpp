// Fuzzes the security template reader behind show-gpo (GptTmpl.inf,
// UTF-16LE): any bytes are read without a crash, a leak or undefined
// behaviour, and either refused with a reason on one line or read. The
// services read are written again; that template must read back to the
// same settings and write to the same bytes a second time.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/gpo_format.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "security_template_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlcli;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<ServiceSetting> read;
    std::string error;
    if (!ReadSecurityTemplate(bytes, &read, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        return 0;
    }
    for (const ServiceSetting& s : read) {
        const std::string problem = ServiceProblem(s);
        if (!problem.empty()) qlfuzz::Fail(kTarget, "a setting read is one a template cannot carry", problem);
    }
    const std::string written = WriteSecurityTemplate(read);
    std::vector<ServiceSetting> back;
    if (!ReadSecurityTemplate(written, &back, &error)) qlfuzz::Fail(kTarget, "what was written does not read back", error);
    if (back != read) qlfuzz::Fail(kTarget, "a setting differs after writing and reading", std::to_string(back.size()));
    if (WriteSecurityTemplate(back) != written) qlfuzz::Fail(kTarget, "writing again gives other bytes", "");
    return 0;
}
