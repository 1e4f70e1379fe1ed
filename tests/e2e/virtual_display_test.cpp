/*
 * Starts a virtual desktop and checks that its environment gives child tools an X display and a
 * session bus, and that it saves a non-empty screenshot.
 */
#include "support/virtual_display.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>

#include "test_paths.hpp"

namespace kavrin::testing {
namespace {

// Waits for the child and gives its exit code, or -1 when it did not exit normally.
int run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_t pid = spawn_process(argv, env);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(VirtualDisplay, GivesADesktopWithABusAndTakesScreenshots) {
  VirtualDisplay desktop;
  EXPECT_EQ(run({"xdpyinfo"}, desktop.environment()), 0);
  EXPECT_EQ(run({"dbus-send", "--session", "--dest=org.freedesktop.DBus", "/",
                 "org.freedesktop.DBus.Peer.Ping"},
                desktop.environment()),
            0);
  auto png = std::string(KAVRIN_BINARY_DIR) + "/screenshots/virtual_display.png";
  std::filesystem::create_directories(std::filesystem::path(png).parent_path());
  EXPECT_TRUE(desktop.screenshot(png));
  EXPECT_GT(std::filesystem::file_size(png), 0u);
}

}  // namespace
}  // namespace kavrin::testing
