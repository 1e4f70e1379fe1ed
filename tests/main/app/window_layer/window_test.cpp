/*
 * Checks that Window's unminimize and focus reach the native window in call order, both when
 * called inside a loop task and when called outside the loop. ThreadNotingWindow records each
 * native call and whether it ran on the loop's thread. It guards the records with a mutex, since
 * they may be written and read on different threads.
 */
#include "main/app/window_layer/window.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/fake/window_platform_fake.hpp"

namespace kavrin {
namespace {

// A native window that notes each call with whether it came on the loop's
// thread.
class ThreadNotingWindow final : public platform::FakeWindow {
 public:
  explicit ThreadNotingWindow(platform::EventLoop& loop) : loop_(loop) {}
  void unminimize() override { note("unminimize"); }
  void set_focus() override { note("set_focus"); }
  std::vector<std::string> noted() const {
    std::lock_guard lock(mutex_);
    return noted_;
  }

 private:
  void note(std::string call) {
    std::lock_guard lock(mutex_);
    // Expected lists carry no suffix, so every comparison also checks that the call ran on the
    // loop's thread.
    noted_.push_back(call + (loop_.is_loop_thread() ? "" : " off the loop's thread"));
  }

  platform::EventLoop& loop_;
  mutable std::mutex mutex_;
  std::vector<std::string> noted_;
};

TEST(WindowRestoreAndFocus, OnTheLoopsThreadBothAreDoneBeforeTheyReturn) {
  platform::ThreadEventLoop loop;
  auto native = std::make_shared<ThreadNotingWindow>(loop);
  Window window("main", native, loop);
  std::vector<std::string> at_return;
  // As the hand-over's message procedure calls them, inside a message of the loop.
  loop.post([&] {
    window.unminimize();
    window.focus();
    // Read inside the same task, so both calls must have reached the native window before they
    // returned, not later.
    at_return = native->noted();
  });
  loop.drain();
  EXPECT_EQ(at_return, (std::vector<std::string>{"unminimize", "set_focus"}));
  // Nothing further arrives after the task, so neither call was also queued.
  EXPECT_EQ(native->noted(), at_return);
}

TEST(WindowRestoreAndFocus, FromAnotherThreadBothAreCarriedToTheLoopInOrder) {
  platform::ThreadEventLoop loop;
  auto native = std::make_shared<ThreadNotingWindow>(loop);
  Window window("main", native, loop);
  // Called outside any loop task; the notes read after drain must hold both calls, in order, on
  // the loop's thread.
  window.unminimize();
  window.focus();
  loop.drain();
  EXPECT_EQ(native->noted(), (std::vector<std::string>{"unminimize", "set_focus"}));
}

}  // namespace
}  // namespace kavrin
