/*
 * Checks the path text helpers and resolve_base_directory. The text cases follow slash-separated
 * rules: "." and ".." are folded, an empty result becomes ".", a later absolute part restarts a
 * join, and resolve starts from the given folder. Base folders come from a FolderSources record
 * whose environment, file, known-folder and folder callbacks the tests replace. Each expected path
 * therefore follows from the values fed in, whatever machine runs the test.
 */
#include "main/commands/path_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace kavrin {
namespace {

TEST(PathText, FollowsThePlatformsPathRules) {
  EXPECT_EQ(path_normalize(""), ".");
  EXPECT_EQ(path_normalize("a/./b//c/.."), "a/b");
  EXPECT_EQ(path_normalize("a/.."), ".");
  // ".." above the root stays at the root, so "/../x" gives "/x".
  EXPECT_EQ(path_normalize("/../x"), "/x");
  EXPECT_EQ(path_join({}), ".");
  EXPECT_EQ(path_join({"a", "b", "c.txt"}), "a/b/c.txt");
  EXPECT_EQ(path_join({"a", "/b"}), "/b");
  // The trace is "/home/u" joined with "b" to give "/home/u/b", then "../c" goes back up one level
  // and down to "/home/u/c".
  EXPECT_EQ(path_resolve({"b", "../c"}, "/home/u"), "/home/u/c");
  EXPECT_EQ(path_resolve({}, "/home/u"), "/home/u");
  EXPECT_TRUE(path_is_absolute("/a"));
  EXPECT_FALSE(path_is_absolute("a"));
}

TEST(PathText, PartsOfAPathAndTheirFailures) {
  struct Case {
    std::string path;
    std::string dirname, extname, basename;  // "!" marks a failure
  };
  // A trailing slash is ignored for dirname and basename. extname fails when the last part has no
  // dot or only a leading one. "/" and "" have none of the three parts.
  const Case cases[] = {
      {"/a/b.txt", "/a", "txt", "b.txt"},
      {"/a/b/", "/a", "!", "b"},
      {"b.tar.gz", "", "gz", "b.tar.gz"},
      {"/", "!", "!", "!"},
      {"", "!", "!", "!"},
      {".hidden", "", "!", ".hidden"},
  };
  auto text = [](const Result<std::string>& r) { return r ? r.value() : std::string("!"); };
  for (const Case& c : cases) {
    EXPECT_EQ(text(path_dirname(c.path)), c.dirname) << c.path;
    EXPECT_EQ(text(path_extname(c.path)), c.extname) << c.path;
    EXPECT_EQ(text(path_basename(c.path, std::nullopt)), c.basename) << c.path;
  }
  EXPECT_EQ(text(path_basename("/a/b.txt", ".txt")), "b");
  // The suffix is stripped only if something would be left, so ".txt" keeps its full name.
  EXPECT_EQ(text(path_basename("/a/.txt", ".txt")), ".txt");
}

TEST(BaseDirectory, ComesFromTheUsersFoldersAndTheIdentifier) {
  // A relative XDG_CONFIG_HOME is ignored, so config falls back to $HOME/.config.
  std::map<std::string, std::string, std::less<>> env = {{"HOME", "/home/u"},
                                                         {"XDG_CACHE_HOME", "/var/cache/u"},
                                                         {"XDG_CONFIG_HOME", "relative/ignored"}};
  FolderSources sources;
  sources.environment = [&](std::string_view name) -> std::optional<std::string> {
    auto found = env.find(name);
    if (found == env.end()) return std::nullopt;
    return found->second;
  };
  sources.platform = Platform::linux;
  sources.executable_folder = [] { return std::optional<std::string>("/opt/kavrin"); };
  sources.temp_folder = [] { return std::optional<std::string>("/tmp"); };
  // Only the user-dirs file of the home folder is readable. Its download entry expands $HOME and
  // keeps the non-ASCII folder name as it is. It lists no documents folder, so document stays
  // unknown.
  sources.read_file = [](const std::string& path) -> std::optional<std::string> {
    if (path != "/home/u/.config/user-dirs.dirs") return std::nullopt;
    return "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/Загрузки\"\n";
  };
  auto dir = [&](BaseDirectory d) {
    auto r = resolve_base_directory(static_cast<std::uint16_t>(d), "app.kavrin.desktop", sources);
    return r ? r.value() : "! " + r.error();
  };
  EXPECT_EQ(dir(BaseDirectory::home), "/home/u");
  EXPECT_EQ(dir(BaseDirectory::config), "/home/u/.config");
  EXPECT_EQ(dir(BaseDirectory::app_cache), "/var/cache/u/app.kavrin.desktop");
  // XDG_DATA_HOME is unset, so the data root is $HOME/.local/share, followed by the identifier and
  // "logs".
  EXPECT_EQ(dir(BaseDirectory::app_log), "/home/u/.local/share/app.kavrin.desktop/logs");
  EXPECT_EQ(dir(BaseDirectory::download), "/home/u/Загрузки");
  EXPECT_EQ(dir(BaseDirectory::document), "! unknown path");
  // The resource folder is the executable's folder.
  EXPECT_EQ(dir(BaseDirectory::resource), "/opt/kavrin");
  EXPECT_EQ(dir(BaseDirectory::runtime), "! unknown path");
  // 0 names no base directory and is answered with the same error as a folder that cannot be
  // found.
  EXPECT_EQ(resolve_base_directory(0, "x", sources).error(), "unknown path");
  // With HOME gone and XDG_DATA_HOME never set, app_data has no root left to build on.
  env.erase("HOME");
  EXPECT_EQ(dir(BaseDirectory::app_data), "! unknown path");
}

TEST(BaseDirectory, OnWindowsComesFromTheKnownFolders) {
  using platform::KnownFolder;
  const std::map<KnownFolder, std::string> known = {
      {KnownFolder::roaming_app_data, "C:/Users/u/AppData/Roaming"},
      {KnownFolder::local_app_data, "C:/Users/u/AppData/Local"},
      {KnownFolder::profile, "C:/Users/u"},
      {KnownFolder::downloads, "C:/Users/u/Downloads"}};
  FolderSources sources;
  sources.platform = Platform::windows;
  sources.known_folder = [&](KnownFolder folder) -> std::optional<std::string> {
    auto found = known.find(folder);
    if (found == known.end()) return std::nullopt;
    return found->second;
  };
  // The XDG variables mean nothing there.
  sources.environment = [](std::string_view) { return std::optional<std::string>("/xdg"); };
  sources.executable_folder = [] { return std::optional<std::string>("C:/Program Files/Kavrin"); };
  sources.temp_folder = [] { return std::optional<std::string>("C:/Temp"); };
  auto dir = [&](BaseDirectory d) {
    auto r = resolve_base_directory(static_cast<std::uint16_t>(d), "app.kavrin.desktop", sources);
    if (!r) return "! " + r.error();
    std::string text = r.value();
    std::replace(text.begin(), text.end(), '\\', '/');  // the separator of the build's system
    return text;
  };
  EXPECT_EQ(dir(BaseDirectory::config), "C:/Users/u/AppData/Roaming");
  // Config and app data come from the roaming folder, while app cache and app log come from the
  // local folder, each with the identifier appended.
  EXPECT_EQ(dir(BaseDirectory::app_data), "C:/Users/u/AppData/Roaming/app.kavrin.desktop");
  EXPECT_EQ(dir(BaseDirectory::app_cache), "C:/Users/u/AppData/Local/app.kavrin.desktop");
  EXPECT_EQ(dir(BaseDirectory::app_log), "C:/Users/u/AppData/Local/app.kavrin.desktop/logs");
  EXPECT_EQ(dir(BaseDirectory::home), "C:/Users/u");
  EXPECT_EQ(dir(BaseDirectory::download), "C:/Users/u/Downloads");
  EXPECT_EQ(dir(BaseDirectory::document), "! unknown path");  // not resolved
  EXPECT_EQ(dir(BaseDirectory::runtime), "! unknown path");   // none on Windows
  EXPECT_EQ(dir(BaseDirectory::resource), "C:/Program Files/Kavrin");
}

}  // namespace
}  // namespace kavrin
