#pragma once
// DOS error codes for host failures. The codes the door's messages name:
// 2 file not found, 3 dir not found, 4 too many open files, 5 access denied.

#include <string_view>

namespace kelvarn {

constexpr int kDosInvalidFunction = 1;
constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosInvalidHandle = 6;
constexpr int kDosOutOfMemory = 8;
constexpr int kDosNotSameDevice = 17;
constexpr int kDosGeneralFailure = 31;
constexpr int kDosSharingViolation = 32;
constexpr int kDosDiskFull = 39;
constexpr int kDosFileExists = 80;

// The DOS code for an errno value.
int dos_error_from_errno(int err);

// As dos_error_from_errno, but a missing file (ENOENT) whose directory is
// missing too becomes 3 instead of 2.
int dos_error_for_path(int err, std::string_view host_path);

}  // namespace kelvarn
