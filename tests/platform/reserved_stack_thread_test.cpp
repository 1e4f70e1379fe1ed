// The thread for deep work: its stack size, its name as Linux keeps it, and
// an exception carried back to the caller.
#include "platform/reserved_stack_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>
#include <string>

namespace kavrin::platform {
namespace {

constexpr std::size_t kSixteenMiB = 16 * 1024 * 1024;

TEST(ReservedStackThread, RunsWithTheStackAskedForAndTheNameCutTo15Bytes) {
  std::size_t stack_size = 0;
  char name[64] = {};
  bool other_thread = false;
  const pthread_t caller = pthread_self();
  auto ran = run_on_reserved_stack("kavrin-generated-context-builder", kSixteenMiB, [&] {
    other_thread = !pthread_equal(pthread_self(), caller);
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack_size);
    pthread_attr_destroy(&attributes);
    pthread_getname_np(pthread_self(), name, sizeof name);
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack_size, kSixteenMiB);
  EXPECT_EQ(std::string(name), "kavrin-generate");
}

TEST(ReservedStackThread, AnExceptionReachesTheCaller) {
  EXPECT_THROW((void)run_on_reserved_stack("worker", kSixteenMiB,
                                           [] { throw std::runtime_error("context failed"); }),
               std::runtime_error);
}

TEST(ReservedStackThread, ARefusedThreadIsAnErrorWithTheSystemText) {
  // No address space holds a stack this large.
  auto ran = run_on_reserved_stack("too-big", std::size_t(1) << 62, [] {});
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().find(" (os error "), std::string::npos) << ran.error();
}

}  // namespace
}  // namespace kavrin::platform
