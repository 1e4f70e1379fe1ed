// Windows system error codes and their messages, for the facilities that
// stand in for Windows ones: a failure reads the same on every platform.
#pragma once

#include <cstdint>
#include <string>

namespace kavrin::platform {

// The codes this program meets (winerror.h values).
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorPathNotFound = 3;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorInvalidData = 13;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorMoreData = 234;
inline constexpr std::uint32_t kErrorBadDb = 1009;
inline constexpr std::uint32_t kErrorBadKey = 1010;
inline constexpr std::uint32_t kErrorCantOpen = 1011;
inline constexpr std::uint32_t kErrorCantRead = 1012;
inline constexpr std::uint32_t kErrorCantWrite = 1013;
inline constexpr std::uint32_t kErrorRegistryCorrupt = 1015;
inline constexpr std::uint32_t kErrorRegistryIoFailed = 1016;
inline constexpr std::uint32_t kErrorKeyDeleted = 1018;

// The system's message for `code` (English, as a default install words it).
std::string os_error_message(std::uint32_t code);

// The message followed by " (os error N)": how a system error reaches the page.
std::string os_error_text(std::uint32_t code);

}  // namespace kavrin::platform
