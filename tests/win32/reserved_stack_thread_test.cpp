// The context thread's stack: a reservation of the size asked for, deep
// enough for work the default 1 MiB stack cannot hold.
#include "platform/reserved_stack_thread.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kavrin::platform {
namespace {

constexpr std::size_t kEightMiB = 8 * 1024 * 1024;

// Uses about `depth` KiB of stack; the volatile buffer keeps the frames.
int descend(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return depth == 0 ? frame[0] : descend(depth - 1) + (frame[0] & 1);
}

TEST(Win32ReservedStackThread, ReservesTheSizeAskedForAndHoldsDeepWork) {
  ULONG_PTR low = 0, high = 0;
  int result = -1;
  auto ran = run_on_reserved_stack("kavrin-generated-context-builder", kEightMiB, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    result = descend(6 * 1024);  // 6 MiB: far past the default stack
  });
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(high - low, kEightMiB);
  EXPECT_GE(result, 0);
}

TEST(Win32ReservedStackThread, AnExceptionReachesTheCaller) {
  EXPECT_THROW((void)run_on_reserved_stack("kavrin-generated-context-builder", kEightMiB,
                                           [] { throw std::runtime_error("context failed"); }),
               std::runtime_error);
}

TEST(Win32ReservedStackThread, ARefusedThreadIsAnErrorWithTheSystemText) {
  // No address space holds a reservation this large.
  auto ran = run_on_reserved_stack("too-big", std::size_t(1) << 62, [] {});
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().find(" (os error "), std::string::npos) << ran.error();
}

}  // namespace
}  // namespace kavrin::platform
