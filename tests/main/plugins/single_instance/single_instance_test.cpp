/*
 * Checks single_instance_setup against a fake platform that logs each call. Setup creates the
 * mutex named from the identifier. It then either becomes the first instance by creating the
 * hand-over window, or finds a running first instance's window, sends it the arguments and
 * directory, runs the exit cleanup and exits with 0. The returned state holds what must be
 * released later, and single_instance_cleanup releases it once.
 */
#include "main/plugins/single_instance/single_instance.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/plugins/single_instance/hand_over_message.hpp"
#include "platform/fake/single_instance_fake.hpp"

namespace kavrin {
namespace {

using Calls = std::vector<std::string>;
using Arguments = std::vector<std::string>;

struct SecondStart {
  Arguments arguments;
  std::string working_directory;
};

class SingleInstanceSetupTest : public testing::Test {
 protected:
  // The callbacks record hand-overs in starts_ and log the cleanup and the exit into the
  // platform's own call list, so their order against the platform calls can be checked.
  SingleInstanceState setup(Arguments arguments = {"/opt/kavrin/kavrin"},
                            std::string directory = "/home/u") {
    return single_instance_setup(
        platform_, "app.test", arguments, directory,
        [this](Arguments arguments, std::string directory) {
          starts_.push_back({std::move(arguments), std::move(directory)});
        },
        [this] { platform_.calls.push_back("exit_cleanup"); },
        [this](int code) { platform_.calls.push_back("exit " + std::to_string(code)); });
  }

  // Passes the text's bytes unchanged, so a NUL inside a string_view of explicit length is part of
  // the data.
  std::optional<std::intptr_t> deliver(std::uintptr_t dw_data, std::string_view text) {
    return platform_.deliver(dw_data,
                             {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  }

  platform::FakeSingleInstance platform_;
  std::vector<SecondStart> starts_;
};

TEST_F(SingleInstanceSetupTest, FirstInstanceKeepsTheMutexAndServesHandOvers) {
  SingleInstanceState state = setup();
  EXPECT_EQ(platform_.calls,
            (Calls{"create_mutex app.test-sim", "create_window app.test-sic app.test-siw"}));
  EXPECT_NE(state.mutex, nullptr);
  EXPECT_NE(state.window, nullptr);

  // The length 14 includes the closing NUL; the first part is the directory and the rest are the
  // arguments.
  EXPECT_EQ(deliver(kHandOverDwData, std::string_view("/w|kavrin|--x\0", 14)), 1);
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0].arguments, (Arguments{"kavrin", "--x"}));
  EXPECT_EQ(starts_[0].working_directory, "/w");

  // Any other copy-data message is answered and ignored.
  EXPECT_EQ(deliver(7, "/w|kavrin"), 1);
  EXPECT_EQ(starts_.size(), 1u);

  platform_.calls.clear();
  // The mutex is released before the window is destroyed. A second cleanup makes no calls, as the
  // count staying at 2 shows.
  single_instance_cleanup(state);
  EXPECT_EQ(platform_.calls, (Calls{"release_mutex", "destroy_window"}));
  EXPECT_FALSE(platform_.has_window());
  single_instance_cleanup(state);
  EXPECT_EQ(platform_.calls.size(), 2u);
}

// A failed mutex does not stop setup: the window is still created, and the instance serves
// hand-overs.
TEST_F(SingleInstanceSetupTest, FailedMutexStillMakesAFirstInstance) {
  platform_.mutex_fails = true;
  SingleInstanceState state = setup();
  EXPECT_EQ(state.mutex, nullptr);
  EXPECT_NE(state.window, nullptr);
}

TEST_F(SingleInstanceSetupTest, SecondInstanceHandsOverThenCleansUpAndExitsWithZero) {
  platform_.mutex_exists = true;
  platform_.window_exists = true;
  platform_.window_process = 4242;
  // The owner's process id from the found window goes to allow_set_foreground before the send.
  SingleInstanceState state = setup({"/opt/kavrin/kavrin", "a|b"}, "/home/u");
  EXPECT_EQ(platform_.calls,
            (Calls{"create_mutex app.test-sim", "find_window app.test-sic app.test-siw",
                   "allow_set_foreground 4242", "send_copy_data 1542", "exit_cleanup", "exit 0",
                   // only a test's exit comes back; the handle closes as the process ends
                   "release_mutex"}));
  ASSERT_EQ(platform_.sent.size(), 1u);
  // The 31 bytes are "/home/u" (7), a bar, the 18-byte program path, "|a|b" (4) and the NUL; the
  // bar in "a|b" is sent unescaped.
  const std::string expected("/home/u|/opt/kavrin/kavrin|a|b\0", 31);
  EXPECT_EQ(std::string(platform_.sent[0].data.begin(), platform_.sent[0].data.end()), expected);
  // The second instance keeps no window to destroy.
  EXPECT_EQ(state.window, nullptr);
}

// With no known owner process there is no allow_set_foreground call, and a send that gets no
// answer still ends in cleanup and exit 0.
TEST_F(SingleInstanceSetupTest, SecondInstanceExitsEvenWhenTheSendFailsOrTheOwnerIsUnknown) {
  platform_.mutex_exists = true;
  platform_.window_exists = true;
  platform_.send_answers = false;
  SingleInstanceState state = setup();
  EXPECT_EQ(platform_.calls,
            (Calls{"create_mutex app.test-sim", "find_window app.test-sic app.test-siw",
                   "send_copy_data 1542", "exit_cleanup", "exit 0", "release_mutex"}));
}

// A held mutex with no window to hand over to gives an ordinary instance. It keeps the mutex
// handle as unowned_mutex, which cleanup does not release.
TEST_F(SingleInstanceSetupTest, MutexWithoutWindowGivesAnOrdinaryInstance) {
  platform_.mutex_exists = true;
  SingleInstanceState state = setup();
  EXPECT_EQ(platform_.calls,
            (Calls{"create_mutex app.test-sim", "find_window app.test-sic app.test-siw"}));
  EXPECT_EQ(state.mutex, nullptr);
  EXPECT_EQ(state.window, nullptr);
  EXPECT_NE(state.unowned_mutex, nullptr);
  single_instance_cleanup(state);
  EXPECT_EQ(platform_.calls.size(), 2u);  // nothing to release at exit
}

}  // namespace
}  // namespace kavrin
