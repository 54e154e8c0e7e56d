#include "cli/run/audit_log.h"

#include "cli/formats/reg_text.h"
#include "cli/formats/text.h"

namespace qlcli {

namespace {

std::string OrNull(const std::string& s) { return s.empty() ? "null" : JsonString(s); }

}  // namespace

std::string AuditLine(const Identity& who, const std::string& command, const ReportEntry& e, const std::string& run) {
    std::string ids;
    for (int id : e.ids) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    return "{\"time\":" + JsonString(who.time) + ",\"computer\":" + JsonString(who.computer) +
           ",\"user\":" + JsonString(who.user) + ",\"command\":" + JsonString(command) +
           ",\"id\":" + (e.ids.empty() ? std::string("null") : std::to_string(e.ids.front())) + ",\"ids\":[" + ids +
           "],\"call\":" + JsonString(e.text) + ",\"place\":" + OrNull(e.facts.place) +
           ",\"before\":" + OrNull(e.facts.before) + ",\"after\":" + OrNull(e.facts.after) +
           ",\"code\":" + std::to_string(e.code) + ",\"result\":" + JsonString(ResultText(e.code)) +
           ",\"refused\":" + (e.refused ? "true" : "false") + ",\"run\":" + OrNull(run) +
           ",\"root\":" + OrNull(e.facts.root) + ",\"key\":" + OrNull(e.facts.key) +
           ",\"value\":" + (e.facts.isValue ? JsonString(e.facts.value) : std::string("null")) +
           ",\"view\":" + OrNull(e.facts.view) + ",\"service\":" + OrNull(e.facts.service) + "}\r\n";
}

void AuditLog::Write(const ReportEntry& e) {
    if (!m_file->Append(AuditLine(m_identity(), m_command, e, m_run))) ++m_lost;
}

}  // namespace qlcli
