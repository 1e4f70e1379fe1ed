// The installer launch through the real platform call: stand-in handlers on a
// private PATH record exactly what the shell started them with.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "main/plugins/updater/installer_launch.hpp"
#include "main/update_zip.hpp"
#include "platform/process.hpp"

// While set, the system's random source gives zero bytes, so that every
// temporary name the launch tries is the same one: the only way to have all
// 65,536 names it tries exist already. Defined here, the function stands in
// for the C library's for the whole test program, so it passes every other
// call on to the kernel.
static std::atomic<bool> zero_random{false};

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned flags) {
  if (zero_random) {
    std::memset(buffer, 0, length);
    return static_cast<ssize_t>(length);
  }
  return syscall(SYS_getrandom, buffer, length, flags);
}

namespace kavrin::testing {
namespace {

namespace fs = std::filesystem;
using updater::Update;

// A script that writes each of its arguments on a line of `seen`.
std::string recorder(const fs::path& seen) {
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + seen.string() +
         ".part'\nmv '" + seen.string() + ".part' '" + seen.string() + "'\n";
}

struct LaunchTest : ::testing::Test {
  LaunchTest() {
    fs::create_directories(bin);
    fs::create_directories(temp);
    for (const char* handler : {"xdg-open", "msiexec.exe"}) {
      std::ofstream(bin / handler) << recorder(bin / (std::string(handler) + ".seen"));
      fs::permissions(bin / handler, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    saved_path = path ? path : "";
    ::setenv("PATH", (bin.string() + ":" + saved_path).c_str(), 1);
    ::unsetenv("SYSTEMROOT");
    update.product_name = "Kavrin";
    update.version = "1.6.0";
    update.launch_arguments = {"/opt/kavrin/kavrin", "--tray", "/min", "a b"};
    update.pre_exit_hook = [this] { ++pre_exit_calls; };
    environment.temp_folder = temp;
    environment.launcher = launcher.get();
    environment.end_process = [this](int code) { exit_codes.push_back(code); };
  }
  ~LaunchTest() override {
    ::setenv("PATH", saved_path.c_str(), 1);
    fs::remove_all(root);
  }

  // The lines the started program wrote, once it has written them.
  static std::vector<std::string> seen(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  Result<void> launch(std::string_view package) {
    return updater::launch_installer(
        update, {reinterpret_cast<const std::uint8_t*>(package.data()), package.size()},
        environment);
  }

  // The one updater folder the launch made.
  fs::path written_folder() const {
    fs::path found;
    for (const auto& entry : fs::directory_iterator(temp)) found = entry.path();
    return found;
  }

  fs::path root = fs::temp_directory_path() / ("kavrin-launch-test-" + std::to_string(::getpid()));
  fs::path bin = root / "bin";
  fs::path temp = root / "tmp";
  std::string saved_path;
  std::unique_ptr<platform::ProcessLauncher> launcher = platform::make_process_launcher();
  Update update;
  updater::LaunchEnvironment environment;
  int pre_exit_calls = 0;
  std::vector<int> exit_codes;
};

TEST_F(LaunchTest, WindowsInstallerGoesToTheDesktopsHandlerPrivately) {
  auto launched = launch("MZ" + std::string(100, 'x'));
  ASSERT_TRUE(launched.ok()) << launched.error();
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_EQ(pre_exit_calls, 1);
  const fs::path installer = written_folder() / "Kavrin-1.6.0-installer.exe";
  // The default handler takes the file alone; the installer's switches cannot reach it.
  EXPECT_EQ(seen(bin / "xdg-open.seen"), std::vector<std::string>{installer.string()});
  struct stat info {};
  ASSERT_EQ(::stat(installer.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(installer.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST_F(LaunchTest, MsiPackageStartsMsiexecFromPathWithItsSplitParameters) {
  ASSERT_TRUE(launch("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + std::string(100, 'x')).ok());
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  const fs::path package = written_folder() / "Kavrin-1.6.0-installer.msi";
  EXPECT_EQ(seen(bin / "msiexec.exe.seen"),
            (std::vector<std::string>{"/i", package.string(), "/passive", "/promptrestart",
                                      "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=--tray /min \"a b\""}));
}

TEST_F(LaunchTest, ExecutableInstallerFromAZipRunsWithItsSplitParameters) {
  const fs::path seen_file = root / "setup.seen";
  ASSERT_TRUE(launch(make_zip({{"Kavrin-setup.exe", recorder(seen_file)}}, 0755)).ok());
  EXPECT_EQ(exit_codes, std::vector<int>{0});
  EXPECT_EQ(seen(seen_file),
            (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS", "--tray", "/min", "a b"}));
}

TEST_F(LaunchTest, FailedStartIsReportedWithTheSystemsTextAfterTheCleanUp) {
  fs::remove(bin / "msiexec.exe");
  ::setenv("PATH", bin.c_str(), 1);  // nothing else named msiexec.exe either
  auto launched = launch("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), "No such file or directory (os error 2)");
  EXPECT_EQ(pre_exit_calls, 1);
  EXPECT_TRUE(exit_codes.empty());
}

// Both fail before the pre-exit hook, with the system's text and the path tried.
TEST_F(LaunchTest, AFolderOrInstallerFileThatCannotBeMadeNamesThePath) {
  environment.temp_folder = root / "missing";
  auto launched = launch("MZ");
  ASSERT_FALSE(launched.ok());
  const std::string folder_prefix = "No such file or directory (os error 2) at path " +
                                    (root / "missing" / "Kavrin-1.6.0-updater-").string();
  EXPECT_TRUE(launched.error().starts_with(folder_prefix)) << launched.error();
  EXPECT_EQ(launched.error().size(), folder_prefix.size() + 6) << launched.error();

  // No descriptor left: the folder is made, the installer file in it is not.
  environment.temp_folder = temp;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int next_descriptor = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(next_descriptor, 0);
  ::close(next_descriptor);
  rlimit exhausted = saved;
  exhausted.rlim_cur = static_cast<rlim_t>(next_descriptor);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
  launched = launch("MZ");
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), "Too many open files (os error 24) at path " +
                                  (written_folder() / "Kavrin-1.6.0-installer.exe").string());

  EXPECT_EQ(pre_exit_calls, 0);
  EXPECT_TRUE(exit_codes.empty());
}

TEST_F(LaunchTest, AfterEveryTemporaryNameIsTakenTheLaunchGivesUp) {
  const fs::path taken = temp / "Kavrin-1.6.0-updater-AAAAAA";
  fs::create_directories(taken);
  zero_random = true;
  auto launched = launch("MZ");
  zero_random = false;
  ASSERT_FALSE(launched.ok());
  EXPECT_EQ(launched.error(), "too many temporary files exist at path " + taken.string());
  EXPECT_EQ(pre_exit_calls, 0);
  EXPECT_TRUE(exit_codes.empty());
}

}  // namespace
}  // namespace kavrin::testing
