/*
 * Covers where the web view's data folder lives and how it is made. The data home follows the XDG
 * rule, and the application's identifier is placed under it unless the window names its own
 * folder. Missing folders are created owner-only, and an existing folder is left exactly as found.
 * TempFolder gives each test a scratch folder, removed at both start and end.
 */
#include "main/app/window_layer/data_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "platform/xdg_data_home.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;

struct TempFolder {
  // Named by process id; removing it first clears what an earlier run with the same id left.
  fs::path path = fs::temp_directory_path() / ("kavrin-data-folder-" + std::to_string(getpid()));
  TempFolder() {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

TEST(DataFolder, FollowsTheXdgRule) {
  EXPECT_EQ(platform::xdg_data_home("/x/data", "/home/u"), fs::path("/x/data"));
  // A relative XDG_DATA_HOME is ignored, so the home's .local/share is used.
  EXPECT_EQ(platform::xdg_data_home("relative", "/home/u"), fs::path("/home/u/.local/share"));
  EXPECT_EQ(platform::xdg_data_home(nullptr, "/home/u"), fs::path("/home/u/.local/share"));
  EXPECT_EQ(platform::xdg_data_home(nullptr, nullptr), std::nullopt);
  // Empty values count as unset, so with no home either there is no data home.
  EXPECT_EQ(platform::xdg_data_home("", ""), std::nullopt);
}

TEST(DataFolder, IdentifierUnderTheDataHomeUnlessTheWindowSetsOne) {
  WindowSettings window;
  EXPECT_EQ(web_view_data_folder(window, "app.kavrin.desktop", fs::path("/d")),
            fs::path("/d/app.kavrin.desktop"));
  // Without a data home and without a folder of the window's own, no folder can be chosen.
  EXPECT_EQ(web_view_data_folder(window, "app.kavrin.desktop", std::nullopt), std::nullopt);
  window.data_directory = "/own";
  EXPECT_EQ(web_view_data_folder(window, "app.kavrin.desktop", fs::path("/d")), fs::path("/own"));
}

TEST(DataFolder, CreatesMissingParentsPrivatelyAndLeavesAnExistingOne) {
  TempFolder temp;
  auto folder = temp.path / "share" / "app.kavrin.desktop";
  ASSERT_TRUE(ensure_data_folder(folder));
  ASSERT_TRUE(fs::is_directory(folder));
  // Only permission bits are compared: both the new folder and the parent made on the way get
  // owner-only access.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(temp.path / "share").permissions() & fs::perms::all, fs::perms::owner_all);

  // Present: nothing is changed, not even its mode.
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  std::ofstream(folder / "Cookies") << "kept";
  ASSERT_TRUE(ensure_data_folder(folder));
  EXPECT_TRUE(fs::exists(folder / "Cookies"));
  // The group-read bit set before the call survives it.
  EXPECT_NE(fs::status(folder).permissions() & fs::perms::group_read, fs::perms::none);
}

TEST(DataFolder, UncreatableFolderFailsWithTheSystemText) {
  TempFolder temp;
  std::ofstream(temp.path / "file") << "x";
  auto result = ensure_data_folder(temp.path / "file" / "app.kavrin.desktop");
  ASSERT_FALSE(result);
  // Error 20 is ENOTDIR: a path component is a regular file.
  EXPECT_NE(result.error().find("(os error 20)"), std::string::npos) << result.error();
}

}  // namespace
}  // namespace kavrin
