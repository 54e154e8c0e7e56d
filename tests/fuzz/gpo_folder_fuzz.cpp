// Fuzzes show-gpo's reading of a whole Group Policy folder from its files'
// bytes: the first byte says which files are there, missing or unreadable
// and whether the folder lists; the rest, cut at each "%%%\n", gives gpt.ini,
// the two policy files and the template. Any folder is read without a
// crash, a leak or undefined behaviour, and refused with a reason on one
// line or read. What is read prints one line per entry with no control
// character. What is read and can be carried, exported again as a folder
// with the next version, reads back to the same content with nothing
// foreign: the export's gpt.ini names exactly the extensions its files use.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/formats/gpo_export.h"
#include "cli/formats/gpo_format.h"
#include "tests/fuzz/fuzz_checks.h"

namespace {

const char kTarget[] = "gpo_folder_fuzz";

using namespace qlcli;

GpoPart PartOf(unsigned bits, const std::string& bytes) {
    GpoPart p;
    p.state = bits == 0 ? GpoPartState::Present : bits == 1 ? GpoPartState::Missing : GpoPartState::Unreadable;
    if (p.state == GpoPartState::Present) p.bytes = bytes;
    return p;
}

std::size_t Lines(const std::string& text) {
    std::size_t n = 0;
    for (char c : text) {
        if (c == '\n') ++n;
        else if (static_cast<unsigned char>(c) < 0x20) qlfuzz::Fail(kTarget, "show-gpo prints a control character", text);
    }
    return n;
}

std::size_t ShownLines(std::size_t entries, bool present) { return 1 + (present && entries == 0 ? 1 : entries); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const unsigned flags = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> parts;
    for (std::size_t from = 0; parts.size() < 3;) {
        const std::size_t cut = rest.find("%%%\n", from);
        if (cut == std::string::npos) break;
        parts.push_back(rest.substr(from, cut - from));
        from = cut + 4;
        if (parts.size() == 3) parts.push_back(rest.substr(from));
    }
    if (parts.size() < 4) {
        parts.resize(1);
        parts[0] = rest;
        parts.resize(4);
    }
    GpoFolderBytes folder;
    // Two bits per file, one value of four is "unreadable" twice over.
    folder.gptIni = PartOf(flags & 1, parts[0]);  // gpt.ini: there or missing only
    folder.machinePol = PartOf((flags >> 1) & 3, parts[1]);
    folder.userPol = PartOf((flags >> 3) & 3, parts[2]);
    folder.securityTemplate = PartOf((flags >> 5) & 3, parts[3]);
    folder.listed = (flags & 0x80) == 0;
    folder.entries.push_back(GpoFolderEntry{kGptIniFile, false});

    GpoRead read;
    std::string error;
    if (!ReadGpo(folder, &read, &error)) {
        if (!qlfuzz::OneLine(error)) qlfuzz::Fail(kTarget, "a refusal is not one line", error);
        return 0;
    }
    const std::size_t expected = 1 + ShownLines(read.machine.size(), read.hasMachine) +
                                 ShownLines(read.user.size(), read.hasUser) +
                                 ShownLines(read.services.size(), read.hasTemplate) +
                                 (read.foreign.empty() ? 0 : 1 + read.foreign.size());
    const std::string shown = GpoShowText(read);
    if (Lines(shown) != expected) qlfuzz::Fail(kTarget, "show-gpo prints another number of lines", shown);

    // Exported again: what a policy file can carry, the services as read.
    GpoContent gpo;
    for (const PolicyChange& c : read.machine) {
        if (PolicyProblem(c).empty()) gpo.machine.push_back(c);
    }
    for (const PolicyChange& c : read.user) {
        if (PolicyProblem(c).empty()) gpo.user.push_back(c);
    }
    gpo.services = read.services;
    const std::uint32_t version = GpoVersionOver(&folder.gptIni.bytes);
    GpoFolderBytes again;
    again.listed = true;
    for (const char* sub : kGpoSubfolders) again.entries.push_back(GpoFolderEntry{sub, true});
    for (const GpoFileBytes& f : GpoFilesOf(gpo, "summary\n", version)) {
        const std::string name = f.name;
        GpoPart* part = name == kGptIniFile        ? &again.gptIni
                        : name == kMachinePolFile ? &again.machinePol
                        : name == kUserPolFile    ? &again.userPol
                        : name == kTemplateFile   ? &again.securityTemplate
                                                  : nullptr;
        if (part) *part = GpoPart{GpoPartState::Present, f.bytes};
        again.entries.push_back(GpoFolderEntry{f.name, false});
    }
    GpoRead back;
    if (!ReadGpo(again, &back, &error)) qlfuzz::Fail(kTarget, "an exported folder does not read back", error);
    if (back.version != version || back.version == read.version) {
        qlfuzz::Fail(kTarget, "the export does not count on", std::to_string(back.version));
    }
    if (back.machine != gpo.machine || back.user != gpo.user || back.services != gpo.services) {
        qlfuzz::Fail(kTarget, "the exported content differs read back", GpoShowText(back));
    }
    if (!back.foreign.empty()) qlfuzz::Fail(kTarget, "an exported folder holds something foreign", back.foreign[0]);
    return 0;
}
