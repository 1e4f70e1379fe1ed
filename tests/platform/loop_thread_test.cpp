/*
 * Checks that expect_loop_thread passes on the thread that called remember_loop_thread. In builds
 * without NDEBUG, a call from another thread must end the process with a message naming the
 * calling function and its source location.
 */
#include "platform/loop_thread.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace kavrin::platform {
namespace {

[[maybe_unused]] void check_here() { expect_loop_thread(); }

[[maybe_unused]] void call_from_another_thread() { std::thread(check_here).join(); }

TEST(LoopThread, ACallOffTheLoopsThreadEndsTheProcessNamingTheCaller) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check is built only without NDEBUG";
#else
  // The threadsafe style re-runs the test binary for the death test, so the extra thread is not
  // started inside a forked copy of a process that already has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  remember_loop_thread();
  expect_loop_thread();  // the loop's own thread passes
  EXPECT_DEATH(
      call_from_another_thread(),
      "kavrin: check_here \\(.*loop_thread_test\\.cpp:[0-9]+\\) called off the event loop's "
      "thread");
#endif
}

}  // namespace
}  // namespace kavrin::platform
