#include "platform/loop_thread.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kavrin::platform {
namespace {

std::atomic<std::thread::id> loop_thread{};

}  // namespace

void remember_loop_thread() { loop_thread = std::this_thread::get_id(); }

#ifndef NDEBUG
void expect_loop_thread(std::source_location where) {
  const std::thread::id expected = loop_thread;
  if (expected == std::thread::id() || expected == std::this_thread::get_id()) return;
  std::fprintf(stderr,
               "kavrin: %s (%s:%u) called off the event loop's thread; window, web-view and menu "
               "calls must be posted to the loop\n",
               where.function_name(), where.file_name(), static_cast<unsigned>(where.line()));
  std::fflush(stderr);
  std::abort();
}
#endif

}  // namespace kavrin::platform
