#include "platform/xdg_data_home.hpp"

namespace kavrin::platform {

std::optional<std::filesystem::path> xdg_data_home(const char* xdg_data_home, const char* home) {
  if (xdg_data_home && *xdg_data_home && std::filesystem::path(xdg_data_home).is_absolute())
    return std::filesystem::path(xdg_data_home);
  if (home && *home && std::filesystem::path(home).is_absolute())
    return std::filesystem::path(home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace kavrin::platform
