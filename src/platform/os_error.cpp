/*
 * Gives the English system message for a Windows error code from a fixed table, alone or followed
 * by the code, so that errors read alike on every platform.
 */
#include "platform/os_error.hpp"

#include <string_view>

namespace kavrin::platform {

namespace {

struct Message {
  std::uint32_t code;
  std::string_view text;
};

// Looked up linearly by code; the order does not matter, and a code with no entry here gets a
// generic text.
constexpr Message kMessages[] = {
    {kErrorFileNotFound, "The system cannot find the file specified."},
    {kErrorPathNotFound, "The system cannot find the path specified."},
    {kErrorAccessDenied, "Access is denied."},
    {kErrorInvalidHandle, "The handle is invalid."},
    {kErrorNotEnoughMemory, "Not enough memory resources are available to process this command."},
    {kErrorInvalidData, "The data is invalid."},
    {kErrorInvalidParameter, "The parameter is incorrect."},
    {kErrorDiskFull, "There is not enough space on the disk."},
    {kErrorInsufficientBuffer, "The data area passed to a system call is too small."},
    {kErrorMoreData, "More data is available."},
    {kErrorBadDb, "The configuration registry database is corrupt."},
    {kErrorBadKey, "The configuration registry key is invalid."},
    {kErrorCantOpen, "The configuration registry key could not be opened."},
    {kErrorCantRead, "The configuration registry key could not be read."},
    {kErrorCantWrite, "The configuration registry key could not be written."},
    {kErrorRegistryCorrupt,
     "The registry is corrupted. The structure of one of the files containing registry data is "
     "corrupted, or the system's memory image of the file is corrupted, or the file could not be "
     "recovered because the alternate copy or log was absent or corrupted."},
    {kErrorRegistryIoFailed,
     "An I/O operation initiated by the registry failed unrecoverably. The registry could not "
     "read in, or write out, or flush, one of the files that contain the system's image of the "
     "registry."},
    {kErrorKeyDeleted,
     "Illegal operation attempted on a registry key that has been marked for deletion."},
};

}  // namespace

std::string os_error_message(std::uint32_t code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return std::string(message.text);
  }
  // A code missing from the table, such as 999, gives "Unknown error 999.".
  return "Unknown error " + std::to_string(code) + ".";
}

std::string os_error_text(std::uint32_t code) {
  // For example, code 5 gives "Access is denied. (os error 5)".
  return os_error_message(code) + " (os error " + std::to_string(code) + ")";
}

}  // namespace kavrin::platform
