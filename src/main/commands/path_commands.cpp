/*
 * Implements the "path" commands on std::filesystem, so separators and roots follow the platform.
 * Text goes in and out as UTF-8 through to_path and to_text. The pure helpers come first. A table
 * of command rows then maps each word to a handler, which reads the invocation's arguments, calls
 * a helper, and resolves or rejects the invocation. resolve_directory combines the base-folder
 * lookup with an optional join.
 */
#include "main/commands/path_commands.hpp"

#include <filesystem>

#include "main/app/bridge/command_table.hpp"
#include "platform/process.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

// Each byte is taken as a UTF-8 code unit, so the path is built from UTF-8 whatever the platform's
// native encoding.
fs::path to_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string to_text(const fs::path& path) {
  auto text = path.u8string();
  return std::string(text.begin(), text.end());
}

// "a/b/" names the same thing as "a/b" for the questions below.
fs::path without_trailing_separator(std::string_view text) {
  fs::path path = to_path(text);
  // "a/b/" has an empty file name, so its parent "a/b" is used. A bare root such as "/" has no
  // relative path and is kept as it is.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

}  // namespace

// Example: "a/./b//c/../d" becomes "a/b/d".
std::string path_normalize(std::string_view path) {
  std::string text = to_text(to_path(path).lexically_normal());
  // "a/b/.." normalises to "a/"; the separator was not the caller's.
  const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
  // Only a separator that normalisation added is dropped. "a/b/.." gives "a/" and then "a", while
  // "a/b/../" keeps "a/". Length 1 and the relative-path test keep a bare root.
  if (text.size() > 1 && text.back() == separator && !path.ends_with(separator) &&
      to_path(text).has_relative_path())
    text.pop_back();
  // lexically_normal leaves only an empty input empty; that becomes ".".
  return text.empty() ? "." : text;
}

std::string path_join(const std::vector<std::string>& paths) {
  fs::path joined;
  // operator/= with an absolute part drops what came before, so {"a", "/b", "c"} joins to "/b/c".
  for (const std::string& part : paths) joined /= to_path(part);
  return path_normalize(to_text(joined));
}

std::string path_resolve(const std::vector<std::string>& paths, std::string_view current_folder) {
  fs::path resolved = to_path(current_folder);
  // An absolute part in `paths` discards `current_folder` in the same way.
  for (const std::string& part : paths) resolved /= to_path(part);
  return path_normalize(to_text(resolved));
}

Result<std::string> path_dirname(std::string_view path) {
  fs::path trimmed = without_trailing_separator(path);
  // Example: "/a/b/" gives "/a", "a" gives "", and "/" is refused.
  if (!trimmed.has_relative_path()) return fail("the path has no parent folder");
  return to_text(trimmed.parent_path());
}

Result<std::string> path_extname(std::string_view path) {
  // extension() keeps only the last dot's part, so "x.tar.gz" gives "gz". A dot-leading name such
  // as ".bashrc" has no extension and is refused.
  std::string extension = to_text(without_trailing_separator(path).extension());
  if (extension.empty()) return fail("the path has no extension");
  return extension.substr(1);
}

Result<std::string> path_basename(std::string_view path, const std::optional<std::string>& ext) {
  std::string name = to_text(without_trailing_separator(path).filename());
  // A bare root leaves an empty file name, which is refused along with "." and "..".
  if (name.empty() || name == "." || name == "..") return fail("the path has no file name");
  // The name must be longer than `ext`, so basename("a/.txt", ".txt") stays ".txt", while
  // "a/b.txt" gives "b".
  if (ext && !ext->empty() && name.size() > ext->size() && name.ends_with(*ext))
    name.resize(name.size() - ext->size());
  return name;
}

bool path_is_absolute(std::string_view path) { return to_path(path).is_absolute(); }

namespace {

// What the "path" commands work with.
struct PathFamily {
  // Passed as is to resolve_base_directory.
  std::string identifier;
  FolderSources sources;
};

// The commands whose one argument is "path".
template <auto question>
void answer_path_question(const PathFamily&, const Invocation& invocation) {
  auto path = invocation.arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  // By class template argument deduction, a plain string or bool becomes a Result, and a Result is
  // kept as it is. This lets one template serve helpers of both shapes.
  answer_result(invocation, Result(question(*path)));
}

void resolve_directory(const PathFamily& family, const Invocation& invocation) {
  auto directory = invocation.arg<std::uint16_t>("directory");
  if (!directory) return invocation.reject(directory.error());
  auto path = invocation.optional_arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  // A failing base-folder lookup reaches the page as a rejection through answer_result. An absent
  // or empty `path` gives the base alone.
  auto base = resolve_base_directory(*directory, family.identifier, family.sources);
  // Through path_join, an absolute `path` replaces the base.
  if (base && *path && !(*path)->empty()) base = path_join({*base, **path});
  answer_result(invocation, std::move(base));
}

// resolve and join.
template <std::string (*combine)(const std::vector<std::string>& paths)>
void answer_paths(const PathFamily&, const Invocation& invocation) {
  auto paths = invocation.arg<std::vector<std::string>>("paths");
  if (!paths) return invocation.reject(paths.error());
  // Joining never fails; an empty `paths` gives "." for join and the normalised current folder for
  // resolve.
  invocation.resolve(nlohmann::json(combine(*paths)));
}

std::string resolve_here(const std::vector<std::string>& paths) {
  // The current folder is read on each call, not once.
  return path_resolve(paths, platform::current_directory());
}

void basename_command(const PathFamily&, const Invocation& invocation) {
  auto path = invocation.arg<std::string>("path");
  if (!path) return invocation.reject(path.error());
  auto ext = invocation.optional_arg<std::string>("ext");
  if (!ext) return invocation.reject(ext.error());
  answer_result(invocation, path_basename(*path, *ext));
}

// Each row binds its helper as a template argument, so the table is built at compile time.
constexpr Command<PathFamily> path_commands[] = {
    {"resolve_directory", resolve_directory},
    {"resolve", answer_paths<resolve_here>},
    {"normalize", answer_path_question<path_normalize>},
    {"join", answer_paths<path_join>},
    {"dirname", answer_path_question<path_dirname>},
    {"extname", answer_path_question<path_extname>},
    {"basename", basename_command},
    {"is_absolute", answer_path_question<path_is_absolute>},
};

}  // namespace

// Every command of the handler shares this one family value.
CommandHandler path_command_handler(std::string identifier, FolderSources sources) {
  return table_command_handler<PathFamily>(path_commands,
                                           PathFamily{std::move(identifier), std::move(sources)});
}

std::vector<std::string_view> path_command_words() {
  return command_words<PathFamily>(path_commands);
}

}  // namespace kavrin
