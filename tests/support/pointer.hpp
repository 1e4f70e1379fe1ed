// The pointer of a virtual display, driven with xdotool as a user's hand
// would, and a way to read the application's native state on its loop.
#pragma once

#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "main/app/app.hpp"
#include "support/virtual_display.hpp"

namespace kavrin::testing {

// Runs xdotool with `args` and returns once it has exited.
inline void xdotool(const VirtualDisplay& desktop, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = spawn_process(argv, desktop.environment());
  int status = 0;
  waitpid(pid, &status, 0);
}

inline void move_pointer(const VirtualDisplay& desktop, int x, int y) {
  xdotool(desktop, {"mousemove", std::to_string(x), std::to_string(y)});
}

// Moves the pointer to (x, y) and keeps it moving there, one pixel and back,
// until `reached` holds: whoever took the pointer (the window manager, a
// drag) sees motion however late it took it. False after `limit`.
inline bool move_pointer_until(const VirtualDisplay& desktop, int x, int y,
                               const std::function<bool()>& reached,
                               std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  auto end = std::chrono::steady_clock::now() + limit;
  move_pointer(desktop, x, y);
  while (!reached()) {
    if (std::chrono::steady_clock::now() > end) return false;
    move_pointer(desktop, x + 1, y);
    move_pointer(desktop, x, y);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// Moves the pointer from (x0, y0) to (x1, y1) in `steps` motions.
inline void sweep_pointer(const VirtualDisplay& desktop, int x0, int y0, int x1, int y1,
                          int steps) {
  for (int step = 1; step <= steps; ++step)
    move_pointer(desktop, x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps);
}

// Runs `work` on the application's loop (where every native window call
// belongs) and gives its result; none when the loop has stopped.
template <class Work>
auto on_app_loop(App& app, Work work) -> std::optional<decltype(work())> {
  auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
  auto result = task->get_future();
  if (!app.loop().post([task] { (*task)(); })) return std::nullopt;
  if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return std::nullopt;
  return result.get();
}

}  // namespace kavrin::testing
