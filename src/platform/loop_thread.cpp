/*
 * Records which thread runs the loop, in an atomic any thread can read; in builds without NDEBUG,
 * expect_loop_thread compares the caller against it and aborts the process on a mismatch.
 */
#include "platform/loop_thread.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace kavrin::platform {
namespace {

// The default id means no loop has been remembered yet, and every thread passes the check.
std::atomic<std::thread::id> loop_thread{};

}  // namespace

void remember_loop_thread() { loop_thread = std::this_thread::get_id(); }

#ifndef NDEBUG
void expect_loop_thread(const char* function, const char* file, unsigned line) {
  const std::thread::id expected = loop_thread;
  if (expected == std::thread::id() || expected == std::this_thread::get_id()) return;
  std::fprintf(stderr,
               "kavrin: %s (%s:%u) called off the event loop's thread; window, web-view and menu "
               "calls must be posted to the loop\n",
               function, file, line);
  std::fflush(stderr);
  std::abort();
}
#endif

}  // namespace kavrin::platform
