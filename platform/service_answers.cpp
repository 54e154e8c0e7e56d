#include "platform/service_answers.h"

#include "base/error_codes.h"
#include "base/place_state.h"
#include "platform/services.h"

namespace ql {

long AnswerStart(std::uint32_t startType, std::uint32_t state) {
    if (startType == kServiceDisabled) return kErrorServiceDisabled;
    if (state == kStateStopped) return kErrorSuccess;
    if (state == kStateUnknown) return kErrorServiceCannotAcceptControl;
    return kErrorServiceAlreadyRunning;
}

long AnswerControl(std::uint32_t control, std::uint32_t state, bool hasStatus) {
    if (!hasStatus) return kErrorInvalidAddress;
    if (state == kStateStopped) return kErrorServiceNotActive;
    if (state != kStateRunning) return kErrorServiceCannotAcceptControl;
    if (control != kServiceControlStop) return kErrorInvalidServiceControl;
    return kErrorSuccess;
}

long AnswerConfigChange(std::uint32_t serviceType, std::uint32_t startType) {
    if (startType > kServiceDisabled) return kErrorInvalidParameter;
    if ((serviceType & kServiceWin32) != 0 && startType < kServiceAutoStart) return kErrorInvalidParameter;
    return kErrorSuccess;
}

}  // namespace ql
