/*
 * Answers the system-folder queries on Linux from the environment and the user database: the
 * temporary folder and the XDG data and config folders, while known folders and the system folder
 * are reported as absent.
 */
#include "platform/system_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "base/utf8.hpp"
#include "platform/xdg_data_home.hpp"

namespace kavrin::platform {

std::optional<std::filesystem::path> temporary_folder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::temp_directory_path(error);
  if (error) return std::nullopt;
  return folder;
}

std::optional<std::filesystem::path> local_app_data_folder() {
  return xdg_data_home(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

std::optional<std::filesystem::path> config_home_folder() {
  if (auto folder = xdg_config_home(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")))
    return folder;
  // A session started without HOME still has a home in the user database.
  const passwd* user = ::getpwuid(::getuid());
  return xdg_config_home(nullptr, user ? user->pw_dir : nullptr);
}

std::optional<std::filesystem::path> known_folder(KnownFolder) { return std::nullopt; }

std::optional<std::string> system_root() {
  const char* value = std::getenv("SYSTEMROOT");
  if (!value) return std::nullopt;
  // SYSTEMROOT is returned only when every byte sequence in it decodes as UTF-8; one bad sequence
  // gives nullopt.
  const std::string_view text(value);
  for (std::size_t at = 0; at < text.size();)
    if (!next_utf8_char(text, at)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> system_folder() { return std::nullopt; }

}  // namespace kavrin::platform
