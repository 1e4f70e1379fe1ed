/*
 * Chooses where a web view keeps its data and creates that folder, making each missing level with
 * owner-only permissions.
 */
#include "main/app/window_layer/data_folder.hpp"

#include <system_error>
#include <vector>

namespace kavrin {

std::optional<std::filesystem::path> web_view_data_folder(
    const WindowSettings& window, std::string_view identifier,
    const std::optional<std::filesystem::path>& data_home) {
  // An explicit data directory wins over the data home; with neither there is no folder.
  if (window.data_directory) return window.data_directory;
  if (!data_home) return std::nullopt;
  return *data_home / identifier;
}

Result<void> ensure_data_folder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Anything already at the path, a file included, counts as present; a failed status check goes
  // on to creation.
  if (fs::status(folder, error).type() != fs::file_type::not_found && !error) return {};
  // Created from the outermost missing parent inwards, so that each new
  // folder gets the private mode.
  std::vector<fs::path> missing;
  for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
    if (fs::exists(at, error)) break;
    missing.push_back(at);
    // A root is its own parent, so the walk stops there instead of looping.
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // create_directory returns false without an error when the folder already exists, which is not
    // treated as a failure.
    if (!fs::create_directory(*it, error) && error)
      return fail("failed to create the web view's data folder " + it->string() + ": " +
                  error.message() + " (os error " + std::to_string(error.value()) + ")");
    // Replacing the mode with owner_all leaves each new folder readable, writable and searchable
    // by its owner only.
    fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, error);
  }
  return {};
}

}  // namespace kavrin
