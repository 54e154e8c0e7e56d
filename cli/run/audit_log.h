// --log FILE: one JSON line per changing call, appended as the call is made,
// for an audit trail that outlives the console: when (UTC), where, as whom,
// which command and id, the place, its state before and after, and the
// system's code. The file is only ever appended to.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/companion_names.h"
#include "cli/run/report.h"

namespace qlcli {

// One line, with its line end:
// {"time":"...Z","computer":"PC","user":"S-1-5-...","command":"apply","id":4,
//  "ids":[4],"call":"set ...","place":"HKEY_...\...[DoReport]","before":"absent",
//  "after":"REG_DWORD 0x00000000 (0)","code":0,"result":"0 (ok)","refused":false}
// "id" is the first of "ids" (the ids whose tweaks touch the place; undo can
// have several), null when there is none; "before"/"after" null when unknown.
// At the end the run's id (null without one) and the place as fields:
// ,"run":"20270103-100000-1","root":"HKEY_LOCAL_MACHINE","key":"SOFTWARE\...",
//  "value":"DoReport","view":null,"service":null}
std::string AuditLine(const Identity& who, const std::string& command, const ReportEntry& e,
                      const std::string& run = std::string());

class AuditLog {
public:
    AuditLog(std::unique_ptr<IAppendFile> file, std::string command, std::function<Identity()> identity,
             std::string run = std::string())
        : m_file(std::move(file)), m_command(std::move(command)), m_identity(std::move(identity)),
          m_run(std::move(run)) {}
    void Write(const ReportEntry& e);
    // Lines that could not be written.
    int Lost() const { return m_lost; }

private:
    std::unique_ptr<IAppendFile> m_file;
    std::string m_command;
    std::function<Identity()> m_identity;
    std::string m_run;
    int m_lost = 0;
};

}  // namespace qlcli
