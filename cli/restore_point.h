// The restore point a changing command sets around its changes: begun just
// before the first changing call, its outcome said on one line and written
// to the log, and ended after the last, cancelled where nothing changed. A
// run that makes no changing call asks for no point at all.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "cli/run/audit_log.h"
#include "platform/console.h"
#include "platform/restore_point.h"

namespace qlcli {

class RestorePointRun {
public:
    // system null (--no-restore-point, or a system without the seam): no
    // point, no line. The point's description names the command and its ids.
    // audit: where the point's outcome is logged (every log of the run).
    RestorePointRun(ql::IRestorePoint* system, const std::string& command, const std::vector<int>& ids,
                    IConsole& lines, std::function<void(const ReportEntry&)> audit);
    // Before each changing call: the first asks the system for the point.
    void BeforeChange();
    // Ends the point begun; once.
    void End(bool nothingChanged);

private:
    void Record(const char* call, const ql::RestorePointAnswer& a);

    ql::IRestorePoint* m_system;
    std::string m_command;
    std::vector<int> m_ids;
    IConsole& m_lines;
    std::function<void(const ReportEntry&)> m_audit;
    bool m_asked = false;
    ql::RestorePointAnswer m_begun;
};

}  // namespace qlcli
