/*
 * Maps a BaseDirectory number to a folder path for the page's path API. On Windows each entry
 * comes from a known folder, and the app's own folders join the identifier under roaming or local
 * app data. Elsewhere it follows the XDG base directories, taking each variable only when it holds
 * an absolute path and otherwise a default under HOME. The user folders there come from the
 * user-dirs.dirs file in the config folder. Every lookup goes through FolderSources, so the
 * environment, known folders and file reads can be swapped, and system_folder_sources wires them
 * to the running process.
 */
#include "main/commands/base_directory.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

// Joins through std::filesystem on UTF-8 text, so the platform's separator is used, and a rest
// that is an absolute path replaces the base.
std::string join(std::string_view base, std::string_view rest) {
  fs::path path(std::u8string(base.begin(), base.end()));
  path /= fs::path(std::u8string(rest.begin(), rest.end()));
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// XDG_<NAME>_DIR="$HOME/..." from the user's folder list.
std::optional<std::string> user_dir(const FolderSources& sources, const std::string& home,
                                    const std::string& config, std::string_view name) {
  auto text = sources.read_file(join(config, "user-dirs.dirs"));
  // A missing or unreadable list gives no folder; the caller turns that into "unknown path".
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  std::string key = "XDG_" + std::string(name) + "_DIR=\"";
  while (std::getline(lines, line)) {
    // Only lines of the exact form XDG_MUSIC_DIR="..." count, and the first match wins. A line
    // with spaces around the equals sign or without a closing quote is skipped.
    if (!line.starts_with(key) || !line.ends_with('"')) continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    // For example, "$HOME/Music" with home "/home/u" becomes "/home/u/Music", since the five
    // characters of "$HOME" are cut off.
    if (value.starts_with("$HOME")) value = home + value.substr(5);
    // A value that is still relative after the substitution gives no folder rather than a guessed
    // one.
    if (!value.starts_with('/')) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

// The known folders of Windows, and the application's own under them.
Result<std::string> resolve_known_folder(BaseDirectory directory, std::string_view identifier,
                                         const FolderSources& sources) {
  using platform::KnownFolder;
  auto known = [&](KnownFolder folder) { return sources.known_folder(folder); };
  // The app's own folder is the known folder joined with the identifier, so it fails whenever the
  // known folder is missing.
  auto app = [&](KnownFolder folder) -> std::optional<std::string> {
    auto base = known(folder);
    if (!base) return std::nullopt;
    return join(*base, identifier);
  };
  std::optional<std::string> folder;
  switch (directory) {
    case BaseDirectory::audio:
      folder = known(KnownFolder::music);
      break;
    case BaseDirectory::cache:
    case BaseDirectory::local_data:
      folder = known(KnownFolder::local_app_data);
      break;
    case BaseDirectory::config:
    case BaseDirectory::data:
      folder = known(KnownFolder::roaming_app_data);
      break;
    case BaseDirectory::document:
      folder = known(KnownFolder::documents);
      break;
    case BaseDirectory::download:
      folder = known(KnownFolder::downloads);
      break;
    case BaseDirectory::picture:
      folder = known(KnownFolder::pictures);
      break;
    case BaseDirectory::public_share:
      folder = known(KnownFolder::public_folder);
      break;
    case BaseDirectory::video:
      folder = known(KnownFolder::videos);
      break;
    case BaseDirectory::resource:
      folder = sources.executable_folder();
      break;
    case BaseDirectory::temp:
      folder = sources.temp_folder();
      break;
    case BaseDirectory::app_config:
    case BaseDirectory::app_data:
      folder = app(KnownFolder::roaming_app_data);
      break;
    case BaseDirectory::app_local_data:
    case BaseDirectory::app_cache:
      folder = app(KnownFolder::local_app_data);
      break;
    case BaseDirectory::app_log:
      // For example, this gives "<local app data>/<identifier>/logs".
      if (auto base = app(KnownFolder::local_app_data)) folder = join(*base, "logs");
      break;
    case BaseDirectory::desktop:
      folder = known(KnownFolder::desktop);
      break;
    case BaseDirectory::font:
      folder = known(KnownFolder::fonts);
      break;
    case BaseDirectory::home:
      folder = known(KnownFolder::profile);
      break;
    case BaseDirectory::template_folder:
      folder = known(KnownFolder::templates);
      break;
    // Windows has no such folders.
    case BaseDirectory::executable:
    case BaseDirectory::runtime:
      break;
  }
  if (!folder) return fail("unknown path");
  return *folder;
}

}  // namespace

FolderSources system_folder_sources() {
  FolderSources sources;
  sources.environment = [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    // Unset and empty variables both read as nothing, so an empty XDG_CONFIG_HOME falls back to
    // its default.
    if (!value || !*value) return std::nullopt;
    return std::string(value);
  };
  sources.known_folder = [](platform::KnownFolder which) -> std::optional<std::string> {
    auto folder = platform::known_folder(which);
    if (!folder) return std::nullopt;
    auto text = folder->u8string();
    return std::string(text.begin(), text.end());
  };
  sources.executable_folder = []() -> std::optional<std::string> {
    auto path = platform::executable_path();
    if (!path) return std::nullopt;
    // The folder is the parent of the executable's path; for example, ".../bin/app" gives
    // ".../bin".
    auto parent = fs::path(std::u8string(path->begin(), path->end())).parent_path().u8string();
    return std::string(parent.begin(), parent.end());
  };
  sources.temp_folder = []() -> std::optional<std::string> {
    std::error_code error;
    // The error-code form reports a failure as no folder instead of throwing.
    auto folder = fs::temp_directory_path(error);
    if (error) return std::nullopt;
    auto text = folder.u8string();
    return std::string(text.begin(), text.end());
  };
  sources.read_file = [](const std::string& path) -> std::optional<std::string> {
    // Reads the whole file as bytes; a file that cannot be opened gives nothing.
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  };
  return sources;
}

Result<std::string> resolve_base_directory(std::uint16_t directory, std::string_view identifier,
                                           const FolderSources& sources) {
  auto unknown = [] { return fail("unknown path"); };
  const auto base = static_cast<BaseDirectory>(directory);
  // Numbers outside 1 to 23 (audio through template_folder) are refused before the switch, so 0 or
  // 24 gives "unknown path".
  if (directory < static_cast<std::uint16_t>(BaseDirectory::audio) ||
      directory > static_cast<std::uint16_t>(BaseDirectory::template_folder))
    return unknown();
  if (sources.platform == Platform::windows) return resolve_known_folder(base, identifier, sources);
  auto home = sources.environment("HOME");
  // The XDG folders, each with its default under the home folder.
  auto xdg = [&](std::string_view variable,
                 std::string_view fallback) -> std::optional<std::string> {
    // A variable counts only when it holds an absolute path. For example, XDG_CONFIG_HOME=rel/cfg
    // is ignored and HOME/.config is used instead. Without HOME and without a usable variable
    // there is no folder.
    if (auto value = sources.environment(variable); value && value->starts_with('/')) return value;
    if (!home) return std::nullopt;
    return join(*home, fallback);
  };
  auto config = xdg("XDG_CONFIG_HOME", ".config");
  auto data = xdg("XDG_DATA_HOME", ".local/share");
  auto cache = xdg("XDG_CACHE_HOME", ".cache");
  auto user = [&](std::string_view name) -> std::optional<std::string> {
    // User folders need both HOME, for the $HOME substitution, and the config folder that holds
    // user-dirs.dirs.
    if (!home || !config) return std::nullopt;
    return user_dir(sources, *home, *config, name);
  };
  auto app = [&](const std::optional<std::string>& base) -> std::optional<std::string> {
    if (!base) return std::nullopt;
    return join(*base, identifier);
  };

  std::optional<std::string> folder;
  switch (base) {
    case BaseDirectory::audio:
      folder = user("MUSIC");
      break;
    case BaseDirectory::cache:
      folder = cache;
      break;
    case BaseDirectory::config:
      folder = config;
      break;
    case BaseDirectory::data:
    case BaseDirectory::local_data:
      folder = data;
      break;
    case BaseDirectory::document:
      folder = user("DOCUMENTS");
      break;
    case BaseDirectory::download:
      folder = user("DOWNLOAD");
      break;
    case BaseDirectory::picture:
      folder = user("PICTURES");
      break;
    case BaseDirectory::public_share:
      folder = user("PUBLICSHARE");
      break;
    case BaseDirectory::video:
      folder = user("VIDEOS");
      break;
    case BaseDirectory::resource:
      folder = sources.executable_folder();
      break;
    case BaseDirectory::temp:
      folder = sources.temp_folder();
      break;
    case BaseDirectory::app_config:
      folder = app(config);
      break;
    case BaseDirectory::app_data:
    case BaseDirectory::app_local_data:
      folder = app(data);
      break;
    case BaseDirectory::app_cache:
      folder = app(cache);
      break;
    case BaseDirectory::app_log:
      // For example, this gives "<data>/<identifier>/logs".
      if (auto base = app(data)) folder = join(*base, "logs");
      break;
    case BaseDirectory::desktop:
      folder = user("DESKTOP");
      // When the list has no desktop entry, HOME/Desktop is used.
      if (!folder && home) folder = join(*home, "Desktop");
      break;
    case BaseDirectory::executable:
      folder = xdg("XDG_BIN_HOME", ".local/bin");
      break;
    case BaseDirectory::font:
      if (data) folder = join(*data, "fonts");
      break;
    case BaseDirectory::home:
      folder = home;
      break;
    case BaseDirectory::runtime:
      // The runtime folder has no default; an unset XDG_RUNTIME_DIR gives "unknown path".
      folder = sources.environment("XDG_RUNTIME_DIR");
      break;
    case BaseDirectory::template_folder:
      folder = user("TEMPLATES");
      break;
  }
  if (!folder) return unknown();
  return *folder;
}

}  // namespace kavrin
