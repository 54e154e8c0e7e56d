// The Win32 error codes beyond the few the program tests for itself
// (platform/registry.h): the ones the real registry and service manager
// report, given back as they are by the stand-ins and the dry run, so that a
// caller that tells one failure from another sees the same code everywhere.
#pragma once
#include "base/registry_types.h"

namespace ql {

constexpr long kErrorNotSupported = 50;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorInsufficientBuffer = 122;
constexpr long kErrorInvalidAddress = 487;
constexpr long kErrorKeyDeleted = 1018;
constexpr long kErrorInvalidServiceControl = 1052;
constexpr long kErrorServiceAlreadyRunning = 1056;
constexpr long kErrorServiceDisabled = 1058;
constexpr long kErrorServiceDoesNotExist = 1060;
constexpr long kErrorServiceCannotAcceptControl = 1061;
constexpr long kErrorServiceNotActive = 1062;

}  // namespace ql
