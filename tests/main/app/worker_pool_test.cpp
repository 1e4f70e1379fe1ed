/*
 * Tests that the worker pool takes its size from KAVRIN_WORKER_THREADS, that a worker can ask the
 * event loop for a value through run_on_loop, and how the loop handles exit requests and posts
 * once it has ended. Workers are spawned from inside the loop's first callback, so the loop is
 * already running while they wait on it. The eighth answer is the one that ends the loop.
 */
#include "main/app/worker_pool.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <thread>

#include "main/app/run_on_loop.hpp"
#include "platform/event_loop.hpp"

namespace kavrin {
namespace {

TEST(WorkerPool, SizeComesFromTheEnvironmentOrTheCores) {
  struct Case {
    const char* value;
    std::size_t expected;
  };
  // hardware_concurrency may return 0 when it cannot tell, so the expected fallback is at least 1.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Only a positive whole number is taken as the size. "0", "-2", "4x" and the empty string all
  // fall back to the number of cores.
  for (const Case& c :
       {Case{"3", 3}, Case{"0", cores}, Case{"-2", cores}, Case{"4x", cores}, Case{"", cores}}) {
    setenv("KAVRIN_WORKER_THREADS", c.value, 1);
    EXPECT_EQ(WorkerPool::configured_size(), c.expected) << '"' << c.value << '"';
  }
  unsetenv("KAVRIN_WORKER_THREADS");
  EXPECT_EQ(WorkerPool::configured_size(), cores);
}

TEST(WorkerPool, WorkersAskTheLoopAndGetItsAnswer) {
  auto loop = platform::make_main_loop();
  WorkerPool pool(4);
  std::atomic<int> answered = 0;
  std::thread::id loop_thread;
  int code = loop->run(
      [&] {
        loop_thread = std::this_thread::get_id();
        for (int i = 0; i < 8; ++i) {
          pool.spawn([&, i] {
            // The lambda runs on the loop thread, and its return value comes back to the worker
            // wrapped in a result.
            auto value = run_on_loop(*loop, [&, i] {
              EXPECT_EQ(std::this_thread::get_id(), loop_thread);
              return i * 2;
            });
            ASSERT_TRUE(value.ok());
            EXPECT_EQ(*value, i * 2);
            // The counter is atomic because the workers run on several threads, so exactly one of
            // them sees it reach 8 and asks the loop to exit with code 7.
            if (++answered == 8) loop->request_exit(7);
          });
        }
      },
      [](int) {});
  EXPECT_EQ(code, 7);
  EXPECT_EQ(answered, 8);
  // The loop has ended: a worker's request is refused, not left waiting.
  std::thread([&] {
    auto late = run_on_loop(*loop, [] { return 1; });
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "runtime error: event loop closed");
  }).join();
}

TEST(EventLoop, ExitRequestIsReportedOnceAndPostingStopsAfterTheEnd) {
  auto loop = platform::make_main_loop();
  int reported = 0;
  int code = loop->run(
      [&] {
        EXPECT_TRUE(loop->is_loop_thread());
        loop->request_exit(3);
        loop->request_exit(4);  // the first request wins
      },
      [&](int c) {
        ++reported;
        EXPECT_EQ(c, 3);
      });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(loop->post([] {}));
  EXPECT_FALSE(loop->request_exit(0));
}

}  // namespace
}  // namespace kavrin
