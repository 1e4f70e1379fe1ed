#include "main/commands/path_commands.hpp"

#include <filesystem>

#include "platform/process.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

fs::path to_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string to_text(const fs::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// "a/b/" names the same thing as "a/b" for the questions below.
fs::path without_trailing_separator(std::string_view text) {
  fs::path path = to_path(text);
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

template <class T>
bool answer(const Invocation& invocation, Result<T> result) {
  if (result) invocation.resolve(nlohmann::json(std::move(result).value()));
  else invocation.reject(result.error());
  return true;
}

}  // namespace

std::string path_normalize(std::string_view path) {
  std::string text = to_text(to_path(path).lexically_normal());
  // "a/b/.." normalises to "a/"; the separator was not the caller's.
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  if (text.size() > 1 && text.back() == separator && !path.ends_with(separator) &&
      to_path(text).has_relative_path())
    text.pop_back();
  return text.empty() ? "." : text;
}

std::string path_join(const std::vector<std::string>& paths) {
  fs::path joined;
  for (const std::string& part : paths) joined /= to_path(part);
  return path_normalize(to_text(joined));
}

std::string path_resolve(const std::vector<std::string>& paths, std::string_view current_folder) {
  fs::path resolved = to_path(current_folder);
  for (const std::string& part : paths) resolved /= to_path(part);
  return path_normalize(to_text(resolved));
}

Result<std::string> path_dirname(std::string_view path) {
  fs::path trimmed = without_trailing_separator(path);
  if (!trimmed.has_relative_path()) return fail("the path has no parent folder");
  return to_text(trimmed.parent_path());
}

Result<std::string> path_extname(std::string_view path) {
  std::string extension = to_text(without_trailing_separator(path).extension());
  if (extension.empty()) return fail("the path has no extension");
  return extension.substr(1);
}

Result<std::string> path_basename(std::string_view path, const std::optional<std::string>& ext) {
  std::string name = to_text(without_trailing_separator(path).filename());
  if (name.empty() || name == "." || name == "..") return fail("the path has no file name");
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
    name.resize(name.size() - ext->size());
  return name;
}

bool path_is_absolute(std::string_view path) { return to_path(path).is_absolute(); }

CommandHandler path_command_handler(std::string identifier, FolderSources sources) {
  return [identifier = std::move(identifier), sources = std::move(sources)](
             std::string_view command, Invocation invocation) -> bool {
    auto text_arg = [&](std::string_view name) { return invocation.arg<std::string>(name); };
    auto paths_arg = [&] { return invocation.arg<std::vector<std::string>>("paths"); };
    if (command == "resolve_directory") {
      auto directory = invocation.arg<std::uint16_t>("directory");
      if (!directory) return answer(invocation, Result<std::string>(std::move(directory).take_error()));
      auto path = invocation.optional_arg<std::string>("path");
      if (!path) return answer(invocation, Result<std::string>(std::move(path).take_error()));
      auto base = resolve_base_directory(*directory, identifier, sources);
      if (base && *path && !(*path)->empty()) base = path_join({*base, **path});
      return answer(invocation, std::move(base));
    }
    if (command == "resolve") {
      auto paths = paths_arg();
      if (!paths) return answer(invocation, Result<std::string>(std::move(paths).take_error()));
      return answer(invocation, Result<std::string>(path_resolve(*paths, platform::current_directory())));
    }
    if (command == "normalize") {
      auto path = text_arg("path");
      if (!path) return answer(invocation, std::move(path));
      return answer(invocation, Result<std::string>(path_normalize(*path)));
    }
    if (command == "join") {
      auto paths = paths_arg();
      if (!paths) return answer(invocation, Result<std::string>(std::move(paths).take_error()));
      return answer(invocation, Result<std::string>(path_join(*paths)));
    }
    if (command == "dirname" || command == "extname") {
      auto path = text_arg("path");
      if (!path) return answer(invocation, std::move(path));
      return answer(invocation, command == "dirname" ? path_dirname(*path) : path_extname(*path));
    }
    if (command == "basename") {
      auto path = text_arg("path");
      if (!path) return answer(invocation, std::move(path));
      auto ext = invocation.optional_arg<std::string>("ext");
      if (!ext) return answer(invocation, Result<std::string>(std::move(ext).take_error()));
      return answer(invocation, path_basename(*path, *ext));
    }
    if (command == "is_absolute") {
      auto path = text_arg("path");
      if (!path) return answer(invocation, std::move(path));
      return answer(invocation, Result<bool>(path_is_absolute(*path)));
    }
    return false;
  };
}

}  // namespace kavrin
