#include "cli/restore_point.h"

#include "base/error_codes.h"
#include "cli/formats/reg_text.h"

namespace qlcli {

namespace {

std::string IdText(const std::vector<int>& ids) {
    std::string text;
    for (int id : ids) text += " " + std::to_string(id);
    return text;
}

}  // namespace

RestorePointRun::RestorePointRun(ql::IRestorePoint* system, const std::string& command, const std::vector<int>& ids,
                                 IConsole& lines, std::function<void(const ReportEntry&)> audit)
    : m_system(system), m_command(command), m_ids(ids), m_lines(lines), m_audit(std::move(audit)) {}

void RestorePointRun::BeforeChange() {
    if (!m_system || m_asked) return;
    m_asked = true;
    m_begun = m_system->Begin("Quietlynx: " + m_command + IdText(m_ids));
    Record("set a restore point", m_begun);
    std::string line = m_command + ": ";
    if (m_begun.made) {
        line += "restore point " + std::to_string(m_begun.sequence) + " set";
    } else if (!m_begun.available) {
        line += "no restore point: this system has no System Restore";
    } else if (m_begun.status == ql::kErrorServiceDisabled) {
        line += "no restore point: System Restore is off";
    } else if (m_begun.status == 0) {
        line += "no restore point: the system set none and gave no reason";
    } else {
        line += "no restore point: the system answered " + ResultText(m_begun.status);
    }
    m_lines.Out(line + "\n");
}

void RestorePointRun::End(bool nothingChanged) {
    if (!m_system || !m_begun.made) return;
    m_begun.made = false;
    const ql::RestorePointAnswer a = m_system->End(m_begun.sequence, nothingChanged);
    Record(nothingChanged ? "cancel the restore point, nothing was changed" : "end the restore point", a);
    if (!a.made) {
        m_lines.Out(m_command + ": the restore point could not be " + (nothingChanged ? "cancelled" : "ended") +
                    ": the system answered " + ResultText(a.status) + "\n");
    }
}

// The log holds the point's outcome beside the changes it covers: it says
// whether the system's own way back exists for them.
void RestorePointRun::Record(const char* call, const ql::RestorePointAnswer& a) {
    if (!m_audit) return;
    ReportEntry e;
    e.kind = ReportEntry::Kind::Info;
    e.context = m_command;
    e.ids = m_ids;
    e.text = std::string(call) + (a.available ? "" : ": this system has no System Restore");
    e.code = a.status;
    e.refused = a.available && !a.made;
    m_audit(e);
}

}  // namespace qlcli
