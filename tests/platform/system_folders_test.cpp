// The system locations on Linux: the XDG data and configuration folders and
// SYSTEMROOT as the environment gives them.
#include "platform/system_folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/scoped_variable.hpp"
#include "platform/xdg_data_home.hpp"

namespace kavrin::platform {
namespace {

// An absolute variable value is used as it is. A relative one falls back to home plus
// .local/share. With no variable and a relative home there is no result.
TEST(SystemFolders, TheLocalDataFolderFollowsTheXdgRule) {
  EXPECT_EQ(xdg_data_home("/x/data", "/home/u"), std::filesystem::path("/x/data"));
  EXPECT_EQ(xdg_data_home("relative", "/home/u"), std::filesystem::path("/home/u/.local/share"));
  EXPECT_EQ(xdg_data_home(nullptr, "relative"), std::nullopt);

  ScopedVariable data("XDG_DATA_HOME", nullptr);
  ScopedVariable home("HOME", "/home/someone");
  // XDG_DATA_HOME is given nullptr and HOME is set, so the folder is expected to be the fallback
  // under HOME.
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/home/someone/.local/share"));
}

TEST(SystemFolders, TheConfigurationFolderFollowsTheXdgRule) {
  EXPECT_EQ(xdg_config_home("/x/config", "/home/u"), std::filesystem::path("/x/config"));
  EXPECT_EQ(xdg_config_home("relative", "/home/u"), std::filesystem::path("/home/u/.config"));
  // An empty value is treated like a missing one, and with a relative home there is no result.
  EXPECT_EQ(xdg_config_home("", "relative"), std::nullopt);

  ScopedVariable home("HOME", "/home/someone");
  {
    ScopedVariable config("XDG_CONFIG_HOME", "/x/config");
    EXPECT_EQ(config_home_folder(), std::filesystem::path("/x/config"));
  }
  ScopedVariable config("XDG_CONFIG_HOME", nullptr);
  EXPECT_EQ(config_home_folder(), std::filesystem::path("/home/someone/.config"));
}

TEST(SystemFolders, SystemRootIsTheVariableWhenItIsValidUtf8) {
  {
    ScopedVariable root("SYSTEMROOT", "C:\\Windows");
    EXPECT_EQ(system_root(), "C:\\Windows");
  }
  {
    // A complete two-byte UTF-8 sequence, returned as it is.
    ScopedVariable root("SYSTEMROOT", "C:\\\xC3\xA9");
    EXPECT_EQ(system_root(), "C:\\\xC3\xA9");
  }
  {
    // A lead byte with no continuation byte is invalid UTF-8, so the result is empty.
    ScopedVariable root("SYSTEMROOT", "C:\\\xC3");
    EXPECT_EQ(system_root(), std::nullopt);
  }
  // With nullptr for the variable, the result is also empty.
  ScopedVariable root("SYSTEMROOT", nullptr);
  EXPECT_EQ(system_root(), std::nullopt);
}

}  // namespace
}  // namespace kavrin::platform
