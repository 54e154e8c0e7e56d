// How the service control manager answers a start, a stop and a change of a
// service's configuration, from the service as it is. The in-memory manager
// and the state overlay both answer with these: one copy of the rules, which
// the contract suites hold to the real manager under Wine. The checks of
// handles and rights stay with each backend.
#pragma once
#include <cstdint>

namespace ql {

// StartService: a disabled service does not start; a stopped one does; one
// in any other state is running already, and one whose state cannot be
// told cannot take the start.
long AnswerStart(std::uint32_t startType, std::uint32_t state);

// ControlService for a service that takes the stop control only: the status
// record is required; a stopped service is not active; one starting,
// stopping or of a state that cannot be told cannot take a control; a
// running one refuses any control but the stop.
long AnswerControl(std::uint32_t control, std::uint32_t state, bool hasStatus);

// ChangeServiceConfig, checked on the configuration as it would be after the
// change: no start type past disabled, boot and system start for drivers
// only.
long AnswerConfigChange(std::uint32_t serviceType, std::uint32_t startType);

}  // namespace ql
