// The main thread's event loop: every window and web-view operation runs on
// it; other threads reach it by posting.
#pragma once

#include <functional>
#include <memory>

namespace kavrin::platform {

class EventLoop {
 public:
  virtual ~EventLoop() = default;

  // Queues `task` to run on the loop's thread. False once the loop has stopped
  // taking messages (after it ended); the task is then dropped.
  virtual bool post(std::function<void()> task) = 0;

  // Asks the loop to end with `code`. False once the loop takes no messages.
  virtual bool request_exit(int code) = 0;

  // Runs on the calling thread, which becomes the loop's thread: `on_started`
  // runs first inside the loop, `on_exit_requested` when an exit request is
  // taken, then the loop stops. Returns the code of the exit request.
  virtual int run(std::function<void()> on_started,
                  std::function<void(int code)> on_exit_requested) = 0;

  virtual bool is_loop_thread() const = 0;
};

// The loop on the GLib default main context, which GTK windows share.
std::unique_ptr<EventLoop> make_main_loop();

}  // namespace kavrin::platform
