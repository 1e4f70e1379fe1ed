// How a failed system call reads on Linux: the system's message for the errno
// value followed by " (os error N)", the form the Windows codes take too.
#pragma once

#include <string>
#include <system_error>

namespace kavrin::platform {

inline std::string errno_text(int error) {
  return std::system_category().message(error) + " (os error " + std::to_string(error) + ")";
}

}  // namespace kavrin::platform
