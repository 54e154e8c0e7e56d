// Fuzzes the gpt.ini reader behind show-gpo and behind the version a forced
// export counts on from: any bytes are read without a crash, a leak or
// undefined behaviour, and either refused with a reason on one line or read;
// both ways of asking agree on the version. Every line the reader does not
// know is listed, each as one line. The version read, written with each set
// of client-side extensions, reads back as it was written, with nothing
// foreign; and what show-gpo prints of a folder with that gpt.ini has one
// line per entry.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/gpo_export.h"
#include "cli/formats/gpo_format.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "gpt_ini_fuzz";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qlcli;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    GptIni ini;
    std::uint32_t version = 0;
    std::string error, error2;
    const bool ok = ReadGptIni(bytes, &ini, &error);
    if (ok != ReadGptIni(bytes, &version, &error2)) qlfuzz::Fail(kTarget, "the two readers disagree", error + error2);
    if (!ok) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        if (error != error2) qlfuzz::Fail(kTarget, "the two readers refuse for other reasons", error + " / " + error2);
        return 0;
    }
    if (version != ini.version) qlfuzz::Fail(kTarget, "the two readers read other versions", std::to_string(version));
    for (const std::string& line : ini.foreign) {
        if (line.find('\n') != std::string::npos) qlfuzz::Fail(kTarget, "a foreign line holds a line end", line);
    }
    // The next version is never 0 in either half.
    const std::uint32_t next = NextGpoVersion(ini.version);
    if ((next & 0xFFFF) == 0 || (next >> 16) == 0) qlfuzz::Fail(kTarget, "a half of the next version is 0", std::to_string(next));
    if (GpoVersionOver(&bytes) != next) qlfuzz::Fail(kTarget, "the export does not count on from it", std::to_string(next));

    for (int set = 0; set < 8; ++set) {
        GptExtensions e;
        e.machineRegistry = (set & 1) != 0;
        e.userRegistry = (set & 2) != 0;
        e.security = (set & 4) != 0;
        // A list is written only when it names an extension.
        const bool machine = e.machineRegistry || e.security;
        GptIni back;
        if (!ReadGptIni(WriteGptIni(ini.version, e), &back, &error)) {
            qlfuzz::Fail(kTarget, "what was written does not read back", error);
        }
        if (back.version != ini.version || !back.foreign.empty() || back.hasMachineNames != machine ||
            back.machineNames != MachineExtensionNames(e) || back.hasUserNames != e.userRegistry ||
            back.userNames != UserExtensionNames(e)) {
            qlfuzz::Fail(kTarget, "written and read back differ", std::to_string(set));
        }
    }

    // show-gpo with this gpt.ini and nothing else in the folder.
    GpoFolderBytes folder;
    folder.gptIni.state = GpoPartState::Present;
    folder.gptIni.bytes = bytes;
    folder.listed = true;
    folder.entries.push_back(GpoFolderEntry{"gpt.ini", false});
    GpoRead gpo;
    if (!ReadGpo(folder, &gpo, &error)) qlfuzz::Fail(kTarget, "a gpt.ini that reads makes a folder that does not", error);
    const std::string shown = GpoShowText(gpo);
    std::size_t lines = 0;
    for (char c : shown) {
        if (c == '\n') ++lines;
        else if (static_cast<unsigned char>(c) < 0x20) qlfuzz::Fail(kTarget, "show-gpo prints a control character", shown);
    }
    // The version line, two policy files and the template missing, and
    // the foreign entries under their heading.
    const std::size_t expected = 4 + (gpo.foreign.empty() ? 0 : 1 + gpo.foreign.size());
    if (lines != expected) qlfuzz::Fail(kTarget, "show-gpo prints another number of lines", shown);
    return 0;
}
