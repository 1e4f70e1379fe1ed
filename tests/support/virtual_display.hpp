// A private desktop for end-to-end tests: an Xvfb display with a window
// manager, a D-Bus session bus and a notification daemon. Every process it
// starts is ended by process id when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kavrin::testing {

class VirtualDisplay {
 public:
  struct Options {
    bool window_manager = true;
    bool session_bus = true;
    bool notification_daemon = false;
    int width = 1920;
    int height = 1080;
  };

  VirtualDisplay();  // all defaults
  explicit VirtualDisplay(Options options);
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& display() const { return display_; }          // ":N"
  const std::string& bus_address() const { return bus_address_; }  // empty without a bus
  // The environment a program on this desktop needs ("DISPLAY=..." and the bus).
  std::vector<std::string> environment() const;
  // Sets DISPLAY and DBUS_SESSION_BUS_ADDRESS in this process.
  void export_to_process() const;

  // Writes a PNG of the whole screen; false when it could not.
  bool screenshot(const std::string& png_path) const;

 private:
  std::vector<pid_t> children_;
  std::string display_;
  std::string bus_address_;
};

// Starts `argv` with `env` added to this process's environment; returns its pid.
pid_t spawn_process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                    int stdout_fd = -1, int stderr_fd = -1);

// Ends a process started by spawn_process: TERM, then KILL after a grace time.
void end_process(pid_t pid);

}  // namespace kavrin::testing
