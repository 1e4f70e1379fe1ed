// The hand-over between real processes on the Linux objects: this test is the
// first instance, a child started from the test program is the second.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "main/plugins/single_instance/single_instance.hpp"
#include "platform/child_process.hpp"
#include "platform/linux/single_instance.hpp"
#include "platform/loop_runner.hpp"
#include "platform/process.hpp"
#include "platform/scratch_folder.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Both processes build their mutex and window names from this identifier.
constexpr std::string_view kIdentifier = "app.kavrin.test";
// Holds a bar inside an argument, so the received arguments show the split it causes.
const Arguments kChildArguments{"kavrin-child", "--flag", "x|y"};

// The second start: exit code 0 after a hand-over, 7 as an ordinary instance,
// 8 as a first instance.
int child_main(std::string_view) {
  // The scratch folder comes from the environment that start_child sets, and it is the same folder
  // the parent gives to its platform.
  fs::path folder = std::getenv("KAVRIN_TEST_FOLDER");
  auto platform = platform::make_linux_single_instance_platform({.folder = folder});
  // The cleanup hook writes "cleaned" into the shared folder, which lets the parent see that
  // cleanup ran before platform::exit_process ended the child after a hand-over.
  SingleInstanceState state = single_instance_setup(
      *platform, kIdentifier, kChildArguments, platform::current_directory(),
      [](Arguments, std::string) {}, [&] { std::ofstream(folder / "cleaned") << "yes"; },
      platform::exit_process);
  // Reached only when setup returns; holding both objects means the child became a first instance.
  return state.mutex && state.window ? 8 : 7;
}

// Runs at static initialisation; "second" is the name that start_child uses below to run
// child_main.
[[maybe_unused]] const bool kIsChild = test::run_as_child({"second"}, child_main);

class SingleInstanceProcessesTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    folder_ = scratch_.path();
    // The working directory's name holds a bar, which the hand-over text does not escape.
    work_ = folder_ / "work dir|with bar";
    fs::create_directory(work_);
  }

  int run_second_start() {
    pid_t child =
        test::start_child("second", {.environment = {{"KAVRIN_TEST_FOLDER", folder_.string()}},
                                     .working_directory = work_.string()});
    // A failed start gives -1, which matches none of the child's exit codes.
    return child > 0 ? test::wait_child(child) : -1;
  }

  std::unique_ptr<platform::SingleInstancePlatform> platform_;
  test::ScratchFolder scratch_{"kavrin-handover"};
  fs::path folder_;
  fs::path work_;
};

TEST_F(SingleInstanceProcessesTest, SecondStartHandsOverAndEndsWithZero) {
  platform_ = platform::make_linux_single_instance_platform({.folder = folder_});
  test::LoopRunner runner;
  std::vector<std::pair<Arguments, std::string>> received;
  // The parent becomes the first instance. Its hand-over callback records what arrived and stops
  // the loop runner, and its cleanup hook must never run.
  SingleInstanceState state = single_instance_setup(
      *platform_, kIdentifier, {"kavrin"}, "/",
      [&](Arguments arguments, std::string directory) {
        received.emplace_back(std::move(arguments), std::move(directory));
        runner.finish();
      },
      [] { ADD_FAILURE() << "the first instance must not exit"; }, platform::exit_process);
  ASSERT_NE(state.window, nullptr);

  pid_t child =
      test::start_child("second", {.environment = {{"KAVRIN_TEST_FOLDER", folder_.string()}},
                                   .working_directory = work_.string()});
  ASSERT_GT(child, 0);
  // Runs the loop until the hand-over callback calls finish.
  ASSERT_TRUE(runner.run());
  EXPECT_EQ(test::wait_child(child), 0);
  EXPECT_TRUE(fs::exists(folder_ / "cleaned"));
  ASSERT_EQ(received.size(), 1u);
  // No escaping: the bars in the directory and an argument become separators.
  EXPECT_EQ(received[0].second, (folder_ / "work dir").string());
  // The working directory splits at its bar, so its tail "with bar" becomes the first argument,
  // and "x|y" becomes two arguments.
  EXPECT_EQ(received[0].first, (Arguments{"with bar", "kavrin-child", "--flag", "x", "y"}));

  // After the exit hook the next start is a first instance again.
  single_instance_cleanup(state);
  // Once cleanup has released the objects, a new start finds no mutex and takes both, so it exits
  // with 8.
  EXPECT_EQ(run_second_start(), 8);
}

TEST_F(SingleInstanceProcessesTest, LockWithoutHandOverWindowGivesAnOrdinaryInstance) {
  platform_ = platform::make_linux_single_instance_platform({.folder = folder_});
  // Holding only the mutex, with no hand-over window, makes the child an ordinary instance that
  // exits with 7 and never runs its cleanup hook.
  platform::MutexCreation held = platform_->create_mutex(std::string(kIdentifier) + "-sim");
  ASSERT_FALSE(held.already_exists);
  EXPECT_EQ(run_second_start(), 7);
  EXPECT_FALSE(fs::exists(folder_ / "cleaned"));
}

}  // namespace
}  // namespace kavrin
