// The process's own arguments as the kernel holds them: each one whole,
// blanks, empty ones and non-ASCII bytes included.
#include "platform/process_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.hpp"

namespace kavrin::platform {
namespace {

const std::vector<std::string> kGiven{"test-child", "two words", "", "\xC3\xA9\xFF", "--last="};

int role_main(std::string_view role) {
  if (role != "report-arguments") return 2;
  return process_arguments() == kGiven ? 0 : 1;
}

[[maybe_unused]] const bool kIsChild = test::run_as_child({"report-arguments"}, role_main);

TEST(ProcessArguments, AreTheArgumentsTheProgramWasStartedWith) {
  test::ChildOptions options;
  options.extra_arguments.assign(kGiven.begin() + 1, kGiven.end());
  pid_t child = test::start_child("report-arguments", options);
  ASSERT_GT(child, 0);
  EXPECT_EQ(test::wait_child(child), 0);
}

}  // namespace
}  // namespace kavrin::platform
