// The Win32 error codes the contract tests expect (ERROR_FILE_NOT_FOUND and
// so on). Kept apart from the backends' own constants on purpose: a backend
// that gets a code wrong must not pass by agreeing with itself.
#pragma once

namespace qltest::win32 {

constexpr long kFileNotFound = 2;
constexpr long kAccessDenied = 5;
constexpr long kInvalidHandle = 6;
constexpr long kInvalidParameter = 87;
constexpr long kInsufficientBuffer = 122;
constexpr long kMoreData = 234;
constexpr long kNoMoreItems = 259;
constexpr long kInvalidAddress = 487;
constexpr long kKeyDeleted = 1018;
constexpr long kInvalidServiceControl = 1052;
constexpr long kServiceAlreadyRunning = 1056;
constexpr long kServiceDisabled = 1058;
constexpr long kServiceDoesNotExist = 1060;
constexpr long kServiceNotActive = 1062;

}  // namespace qltest::win32
