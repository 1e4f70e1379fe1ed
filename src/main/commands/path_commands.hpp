// The "path" core family: the page's path helpers, with the platform's own
// path rules, and the base folders.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/commands/base_directory.hpp"

namespace kavrin {

// "." and ".." taken out, repeated separators joined; "" and a path that
// cancels out become ".".
std::string path_normalize(std::string_view path);
// An absolute part starts again from itself, as the platform's paths do.
std::string path_join(const std::vector<std::string>& paths);
// `paths` joined onto `current_folder`, normalised.
std::string path_resolve(const std::vector<std::string>& paths, std::string_view current_folder);
Result<std::string> path_dirname(std::string_view path);
// Without the dot.
Result<std::string> path_extname(std::string_view path);
// The last part; `ext` is cut off its end when it is given and not all of it.
Result<std::string> path_basename(std::string_view path, const std::optional<std::string>& ext);
bool path_is_absolute(std::string_view path);

// resolve_directory, resolve, normalize, join, dirname, extname, basename,
// is_absolute.
CommandHandler path_command_handler(std::string identifier, FolderSources sources);
std::vector<std::string_view> path_command_words();

}  // namespace kavrin
