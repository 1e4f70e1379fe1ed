#include "platform/xdg_data_home.hpp"

namespace kavrin::platform {
namespace {

// A relative value is ignored, as the rule asks.
std::optional<std::filesystem::path> xdg_folder(const char* value, const char* home,
                                                const std::filesystem::path& under_home) {
  if (value && *value && std::filesystem::path(value).is_absolute())
    return std::filesystem::path(value);
  if (home && *home && std::filesystem::path(home).is_absolute())
    return std::filesystem::path(home) / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> xdg_data_home(const char* xdg_data_home, const char* home) {
  return xdg_folder(xdg_data_home, home, std::filesystem::path(".local") / "share");
}

std::optional<std::filesystem::path> xdg_config_home(const char* xdg_config_home,
                                                     const char* home) {
  return xdg_folder(xdg_config_home, home, ".config");
}

}  // namespace kavrin::platform
