// The part of an event loop that is the same on every system: posted tasks
// wait in a queue of the loop's own, under its own lock, and run in order on
// the loop's thread when the system's loop hands over a wake-up. The hand-over
// from a worker to the loop thus goes through a lock that every thread
// checker sees, whatever the system's loop does inside.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/event_loop.hpp"

namespace kavrin::platform {

class QueuedEventLoop : public EventLoop {
 public:
  bool post(std::function<void()> task) final;
  bool request_exit(int code) final;
  bool is_loop_thread() const final { return std::this_thread::get_id() == loop_thread_; }

 protected:
  // Called with the queue's lock held when tasks wait and no wake-up is
  // pending: asks the system's loop to call run_queued() on the loop's thread.
  // False when it cannot yet; begin_running() asks again.
  virtual bool wake() = 0;
  // Ends the system's loop; runs once, on the loop's thread, for the first
  // exit request.
  virtual void quit() = 0;

  // The calling thread becomes the loop's thread; `on_started` is queued first
  // of what the loop runs, after anything posted before.
  void begin_running(std::function<void()> on_started, std::function<void(int)> on_exit_requested);
  // Refuses tasks from now on and drops those left; gives the exit code.
  int end_running();
  // Runs, one at a time, the tasks that were queued when the wake-up came;
  // later ones get a wake-up of their own, so that the system's other events
  // have their turn in between. Once an exit is taken the rest waits: the loop
  // is about to end.
  void run_queued();

 private:
  void wake_if_due();  // with the lock held

  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool wake_pending_ = false;
  bool closed_ = false;
  bool exit_requested_ = false;  // the loop's thread only
  int exit_code_ = 0;
  std::function<void(int)> on_exit_requested_;
  std::atomic<std::thread::id> loop_thread_{};
};

}  // namespace kavrin::platform
