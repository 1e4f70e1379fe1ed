// The operating system a build targets, as a value, so that the portable code
// (and its tests) can produce the literals of either platform.
#pragma once

#include <string_view>

namespace kavrin {

enum class Platform { windows, linux };

// The platform this binary is built for.
constexpr Platform current_platform() {
#if defined(_WIN32)
  return Platform::windows;
#else
  return Platform::linux;
#endif
}

// The operating-system name that page scripts see.
constexpr std::string_view os_name(Platform platform) {
  return platform == Platform::windows ? "windows" : "linux";
}

}  // namespace kavrin
