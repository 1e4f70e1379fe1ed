// The single-instance plug-in's logic: at build time a second start hands its
// working directory and arguments to the running instance and ends with code
// 0; the first instance keeps the mutex and a hidden hand-over window until
// the exit event.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/app/process_end.hpp"
#include "platform/single_instance.hpp"

namespace kavrin {

// `on_second_instance`: what the running instance does with a hand-over.
using SecondInstanceCallback =
    std::function<void(std::vector<std::string> arguments, std::string working_directory)>;

struct SingleInstanceState {
  // The first instance's objects, which `single_instance_cleanup` releases.
  std::unique_ptr<platform::NamedMutex> mutex;
  std::unique_ptr<platform::HandOverWindow> window;
  // An ordinary instance's handle of the mutex another process holds; it stays
  // open until the process ends and is not part of the clean-up.
  std::unique_ptr<platform::NamedMutex> unowned_mutex;
};

// The hand-over window's procedure for one copy-data message: runs `callback`
// at once for a hand-over (dwData 1542) and answers 1 for every message.
std::intptr_t single_instance_window_proc(std::uintptr_t dw_data,
                                          std::span<const std::uint8_t> data,
                                          const SecondInstanceCallback& callback);

// The set-up step. `arguments` are the process's own, the program path first.
// When another instance holds the mutex and its window is found, sends it the
// hand-over, then runs `exit_cleanup` and `end_process(0)`, which does not
// return in the program (a test's may; the result is then empty). When the
// mutex is held but no window is found, this process goes on as an ordinary
// instance that cannot receive hand-overs. Otherwise (also when the mutex could
// not be made) this is the first instance: it keeps the mutex and makes the
// window, whose procedure calls `callback` on the main event loop.
SingleInstanceState single_instance_setup(platform::SingleInstancePlatform& platform,
                                          std::string_view identifier,
                                          const std::vector<std::string>& arguments,
                                          const std::string& working_directory,
                                          SecondInstanceCallback callback,
                                          const std::function<void()>& exit_cleanup,
                                          const ProcessEnd& end_process);

// The exit-event hook: releases the mutex, then destroys the window. Runs once.
void single_instance_cleanup(SingleInstanceState& state);

}  // namespace kavrin
