// Runs the main event loop in a test until the test calls `finish` (from any
// thread) or a time limit passes, so that a fault fails the test, not hangs it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/event_loop.hpp"

namespace kavrin::test {

class LoopRunner {
 public:
  // True when `finish` ended the loop, false when the time limit did.
  bool run(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::thread watchdog([this, limit] {
      std::unique_lock lock(mutex_);
      if (!stopped_.wait_for(lock, limit, [this] { return ended_; })) loop_->request_exit(1);
    });
    int code = loop_->run([] {}, [](int) {});
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    stopped_.notify_all();
    watchdog.join();
    return code == 0;
  }

  void finish() { loop_->request_exit(0); }

 private:
  std::unique_ptr<platform::EventLoop> loop_ = platform::make_main_loop();
  std::mutex mutex_;
  std::condition_variable stopped_;
  bool ended_ = false;
};

}  // namespace kavrin::test
