// The Win32 error codes, each named once: the ones the real registry,
// service manager and file system report, which the program and the
// companion test for, which the stand-ins and the state overlay give back
// as the system would, and which the companion's texts name. The formats
// read them from here (they include only base/); the seams' headers
// (platform/registry.h, platform/services.h) bring them with their calls.
// The contract suites, run against Wine's real registry and service manager
// too, hold each name to the number the system gives.
#pragma once

namespace ql {

constexpr long kErrorSuccess = 0;
constexpr long kErrorFileNotFound = 2;
constexpr long kErrorPathNotFound = 3;
constexpr long kErrorAccessDenied = 5;
constexpr long kErrorInvalidHandle = 6;
constexpr long kErrorNotSupported = 50;
constexpr long kErrorInvalidParameter = 87;
constexpr long kErrorBrokenPipe = 109;
constexpr long kErrorDiskFull = 112;
constexpr long kErrorInsufficientBuffer = 122;
constexpr long kErrorNoData = 232;  // the pipe is being closed
constexpr long kErrorMoreData = 234;
constexpr long kErrorNoMoreItems = 259;
constexpr long kErrorInvalidAddress = 487;
constexpr long kErrorKeyDeleted = 1018;
constexpr long kErrorDependentServicesRunning = 1051;
constexpr long kErrorInvalidServiceControl = 1052;
constexpr long kErrorServiceRequestTimeout = 1053;
constexpr long kErrorServiceAlreadyRunning = 1056;
constexpr long kErrorServiceDisabled = 1058;
constexpr long kErrorServiceDoesNotExist = 1060;
constexpr long kErrorServiceCannotAcceptControl = 1061;
constexpr long kErrorServiceNotActive = 1062;
constexpr long kErrorServiceMarkedForDelete = 1072;

}  // namespace ql
