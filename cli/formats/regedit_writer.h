// Registry files in the REGEDIT4 format (CRLF line ends) that the platform's
// registry editor imports: sections, values, deletions, comments. Built as
// UTF-8 like every output; the console writes it in the system's ANSI code
// page, the encoding of the format.
#pragma once
#include <string>
#include <vector>

#include "cli/formats/plan_text.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

// A quoted REGEDIT4 string: backslash and double quote escaped.
std::string RegString(const std::string& text);

// The right-hand side of a value line: dword:0000000a, hex:00,01, "text",
// hex(N):... for everything the short forms cannot carry.
std::string RegData(std::uint32_t type, const Bytes& data);

class RegFileWriter {
public:
    RegFileWriter();
    void Comment(const std::string& text);
    void Blank();
    // Values after it go to this key; a repeated key is not written again.
    // True when the header was written.
    bool Section(ql::RegKey root, const std::string& path);
    void DeleteKey(ql::RegKey root, const std::string& path);
    void Value(const std::string& name, std::uint32_t type, const Bytes& data);
    void DeleteValue(const std::string& name);
    const std::string& Text() const { return m_text; }

private:
    void Line(const std::string& line);
    std::string m_text;
    std::string m_section;  // the open section, "" when none
};

// The registry file for "export": the state the ids set on any computer
// (record: DesiredStateRun of the ids), in the engine's order. Every value
// the tweaks set, every value and key they delete, written so that a
// deletion does nothing where there is nothing to delete; start types,
// service and program steps and what depends on the computer as comments.
std::string DesiredExportText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                              const TweakTexts& texts);

// The registry file for "export --here": the effective registry changes of
// a dry run of the ids on this computer, in order; refused, service and
// program steps as comments.
std::string ExportText(const std::vector<TweakId>& ids, const ql::ChangeRecord& record,
                       const TweakTexts& texts);

}  // namespace qlcli
