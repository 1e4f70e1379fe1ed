// The base folders of the path commands ("BaseDirectory" of the page's path
// API): the user's folders as the platform names them, and the
// application's own folders under them, named by the identifier.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "main/app/bridge/platform_kind.hpp"
#include "platform/system_folders.hpp"

namespace kavrin {

// The page's numbering; do not reorder.
enum class BaseDirectory : std::uint16_t {
  audio = 1,
  cache,
  config,
  data,
  local_data,
  document,
  download,
  picture,
  public_share,
  video,
  resource,
  temp,
  app_config,
  app_data,
  app_local_data,
  app_cache,
  app_log,
  desktop,
  executable,
  font,
  home,
  runtime,
  template_folder,
};

struct FolderSources {
  // Whose rules name the folders: the known folders on Windows, the XDG base
  // directories and user folders elsewhere.
  Platform platform = current_platform();
  // A known folder of the user (Windows).
  std::function<std::optional<std::string>(platform::KnownFolder)> known_folder;
  // An environment variable, or nothing when it is unset or empty.
  std::function<std::optional<std::string>(std::string_view)> environment;
  // The folder that holds the running executable.
  std::function<std::optional<std::string>()> executable_folder;
  // The system's folder for temporary files.
  std::function<std::optional<std::string>()> temp_folder;
  // The text of the user's folder list (user-dirs.dirs), if there is one.
  std::function<std::optional<std::string>(const std::string& path)> read_file;
};

// The process's own sources.
FolderSources system_folder_sources();

// The folder of `directory`; fails with "unknown path" when the platform has
// none (or the number is not a base folder).
Result<std::string> resolve_base_directory(std::uint16_t directory, std::string_view identifier,
                                           const FolderSources& sources);

}  // namespace kavrin
