// The Win32 message loop: posted tasks run on the loop's thread in order,
// workers post into it, and its exit.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/event_loop.hpp"

namespace kavrin::platform {
namespace {

TEST(Win32MainLoop, RunsTasksInOrderNeverInlineAndPostsFromWorkers) {
  auto loop = make_main_loop();
  std::vector<int> order;
  ASSERT_TRUE(loop->post([&] { order.push_back(0); }));  // before the loop runs
  std::atomic<int> from_workers = 0;
  std::vector<std::thread> workers;
  std::thread::id loop_thread;
  int code = loop->run(
      [&] {
        loop_thread = std::this_thread::get_id();
        EXPECT_TRUE(loop->is_loop_thread());
        order.push_back(1);
        // Posted from the loop itself: queued behind this task.
        loop->post([&] { order.push_back(3); });
        order.push_back(2);
        for (int w = 0; w < 4; ++w) {
          workers.emplace_back([&] {
            EXPECT_FALSE(loop->is_loop_thread());
            for (int i = 0; i < 250; ++i) {
              loop->post([&] {
                EXPECT_EQ(std::this_thread::get_id(), loop_thread);
                if (++from_workers == 1000) loop->request_exit(9);
              });
            }
          });
        }
      },
      [](int) {});
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(code, 9);
  EXPECT_EQ(from_workers, 1000);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Win32MainLoop, KeepsAWorkersOrderAcrossWakeUps) {
  auto loop = make_main_loop();
  std::vector<int> seen;
  std::thread worker;
  loop->run(
      [&] {
        worker = std::thread([&] {
          for (int i = 0; i < 2000; ++i) loop->post([&, i] { seen.push_back(i); });
          loop->request_exit(0);
        });
      },
      [](int) {});
  worker.join();
  ASSERT_EQ(seen.size(), 2000u);
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(seen[i], i);
}

TEST(Win32MainLoop, ReportsTheFirstExitOnceAndRefusesPostsAfterTheEnd) {
  auto loop = make_main_loop();
  int reported = 0;
  bool after_exit_ran = false;
  int code = loop->run(
      [&] {
        loop->request_exit(3);
        loop->request_exit(4);  // the first request wins
        loop->post([&] { after_exit_ran = true; });
      },
      [&](int c) {
        ++reported;
        EXPECT_EQ(c, 3);
      });
  EXPECT_EQ(code, 3);
  EXPECT_EQ(reported, 1);
  EXPECT_FALSE(after_exit_ran);
  EXPECT_FALSE(loop->post([] {}));
  EXPECT_FALSE(loop->request_exit(0));
}

TEST(Win32MainLoop, TasksRunInsideAModalLoopInOrder) {
  auto loop = make_main_loop();
  std::vector<int> order;
  loop->run(
      [&] {
        loop->post([&] { order.push_back(1); });
        loop->post([&] { order.push_back(2); });
        // A nested message loop, as a dialog runs one: the queued tasks run
        // inside it, in order, and the nested loop ends on the last.
        loop->post([&] {
          order.push_back(3);
          PostQuitMessage(0);
        });
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        order.push_back(4);
        loop->request_exit(0);
      },
      [](int) {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace kavrin::platform
