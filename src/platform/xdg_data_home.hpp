// The user's data and configuration folders by the XDG base-directory rule.
#pragma once

#include <filesystem>
#include <optional>

namespace kavrin::platform {

// `xdg_data_home` when it is an absolute path, else `home`/.local/share when
// `home` is one; none when neither can be used.
std::optional<std::filesystem::path> xdg_data_home(const char* xdg_data_home, const char* home);

// `xdg_config_home` when it is an absolute path, else `home`/.config when
// `home` is one; none when neither can be used.
std::optional<std::filesystem::path> xdg_config_home(const char* xdg_config_home, const char* home);

}  // namespace kavrin::platform
