#include "platform/queued_event_loop.hpp"

namespace kavrin::platform {

bool QueuedEventLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  // Always queued, never run inline, even when posted from the loop's thread.
  tasks_.push_back(std::move(task));
  wake_if_due();
  return true;
}

bool QueuedEventLoop::request_exit(int code) {
  return post([this, code] {
    if (exit_requested_) return;
    exit_requested_ = true;
    exit_code_ = code;
    if (on_exit_requested_) on_exit_requested_(code);
    quit();
  });
}

void QueuedEventLoop::begin_running(std::function<void()> on_started,
                                    std::function<void(int)> on_exit_requested) {
  loop_thread_ = std::this_thread::get_id();
  on_exit_requested_ = std::move(on_exit_requested);
  post(std::move(on_started));
  std::lock_guard lock(mutex_);
  wake_if_due();  // for tasks posted before the system's loop could take a wake-up
}

int QueuedEventLoop::end_running() {
  std::deque<std::function<void()>> left;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    left.swap(tasks_);
  }
  // Dropped outside the lock: a task's captures may post as they go.
  left.clear();
  return exit_code_;
}

void QueuedEventLoop::run_queued() {
  std::size_t count = 0;
  {
    std::lock_guard lock(mutex_);
    wake_pending_ = false;
    count = tasks_.size();
  }
  // Taken one at a time from the shared queue: a task that opens a modal loop
  // (a dialog, a menu) lets the next ones run inside it, still in order.
  for (; count > 0 && !exit_requested_; --count) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
  }
  if (exit_requested_) return;
  std::lock_guard lock(mutex_);
  wake_if_due();
}

void QueuedEventLoop::wake_if_due() {
  if (closed_ || wake_pending_ || tasks_.empty()) return;
  wake_pending_ = wake();
}

}  // namespace kavrin::platform
