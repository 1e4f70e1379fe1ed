// Single-instance objects in memory for unit tests: a world of one other
// instance (its mutex and its window) that the test arranges, a log of every
// call in order, and a way to deliver a message to the window this process
// made. It must outlive the objects it hands out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.hpp"

namespace kavrin::platform {

class FakeSingleInstance final : public SingleInstancePlatform {
 public:
  struct Sent {
    std::uintptr_t dw_data;
    std::vector<std::uint8_t> data;
  };

  // The world, as the test arranges it.
  bool mutex_exists = false;         // another process holds the mutex name
  bool mutex_fails = false;          // creating the mutex fails outright
  bool window_exists = false;        // the other process's window can be found
  std::uint32_t window_process = 0;  // its owner's id (0: cannot be read)
  bool send_answers = true;          // the other procedure answers a message
  bool window_fails = false;         // creating this process's window fails

  // Every call, in order: "create_mutex NAME", "find_window CLASS TITLE",
  // "allow_set_foreground PID", "send_copy_data DWDATA", "create_window CLASS
  // TITLE", "release_mutex", "destroy_window".
  std::vector<std::string> calls;
  std::vector<Sent> sent;

  MutexCreation create_mutex(std::string_view name) override;
  std::unique_ptr<ForeignWindow> find_window(std::string_view class_name,
                                             std::string_view title) override;
  void allow_set_foreground_window(std::uint32_t process_id) override;
  std::unique_ptr<HandOverWindow> create_window(std::string_view class_name, std::string_view title,
                                                CopyDataProcedure procedure) override;

  // Runs the procedure of this process's window as a sender's message would;
  // nothing when there is no window (never made, or destroyed).
  std::optional<std::intptr_t> deliver(std::uintptr_t dw_data, std::span<const std::uint8_t> data);
  bool has_window() const { return procedure_ != nullptr; }

 private:
  class Mutex;
  class Foreign;
  class Window;

  CopyDataProcedure procedure_;
};

}  // namespace kavrin::platform
