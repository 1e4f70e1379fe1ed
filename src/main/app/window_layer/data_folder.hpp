// The web view's profile folder: the window's own "dataDirectory", or the
// per-user data folder joined with the application identifier.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.hpp"
#include "context/window_settings.hpp"

namespace kavrin {

// The folder the web view keeps its profile in; none: no explicit folder.
std::optional<std::filesystem::path> web_view_data_folder(
    const WindowSettings& window, std::string_view identifier,
    const std::optional<std::filesystem::path>& data_home);

// Creates `folder` and its missing parents (new ones private to the user,
// 0700) unless it exists; the error is the system's text.
Result<void> ensure_data_folder(const std::filesystem::path& folder);

}  // namespace kavrin
