// The system locations on Linux: the XDG data folder and SYSTEMROOT as the
// environment gives them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/system_folders.hpp"
#include "platform/xdg_data_home.hpp"

namespace kavrin::platform {
namespace {

// Sets or clears a variable for one test and puts the old value back.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedVariable() {
    if (saved_) ::setenv(name_, saved_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(SystemFolders, TheLocalDataFolderFollowsTheXdgRule) {
  EXPECT_EQ(xdg_data_home("/x/data", "/home/u"), std::filesystem::path("/x/data"));
  EXPECT_EQ(xdg_data_home("relative", "/home/u"), std::filesystem::path("/home/u/.local/share"));
  EXPECT_EQ(xdg_data_home(nullptr, "relative"), std::nullopt);

  ScopedVariable data("XDG_DATA_HOME", nullptr);
  ScopedVariable home("HOME", "/home/someone");
  EXPECT_EQ(local_app_data_folder(), std::filesystem::path("/home/someone/.local/share"));
}

TEST(SystemFolders, SystemRootIsTheVariableWhenItIsValidUtf8) {
  {
    ScopedVariable root("SYSTEMROOT", "C:\\Windows");
    EXPECT_EQ(system_root(), "C:\\Windows");
  }
  {
    ScopedVariable root("SYSTEMROOT", "C:\\\xC3\xA9");
    EXPECT_EQ(system_root(), "C:\\\xC3\xA9");
  }
  {
    ScopedVariable root("SYSTEMROOT", "C:\\\xC3");
    EXPECT_EQ(system_root(), std::nullopt);
  }
  ScopedVariable root("SYSTEMROOT", nullptr);
  EXPECT_EQ(system_root(), std::nullopt);
}

}  // namespace
}  // namespace kavrin::platform
