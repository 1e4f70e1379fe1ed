// The objects that keep one running instance per user and identifier: a named
// mutex that reports whether it already existed, a hidden top-level hand-over
// window found by class name and title, and a synchronous copy-data message.
// On Windows each call is one Win32 call: CreateMutexW + GetLastError,
// FindWindowW, GetWindowThreadProcessId, AllowSetForegroundWindow, SendMessageW
// with WM_COPYDATA, RegisterClassExW + CreateWindowExW, and ReleaseMutex +
// CloseHandle / DestroyWindow when the objects are destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace kavrin::platform {

// A mutex this process opened, owned from the start when it was new.
// Destroying it releases and closes it.
class NamedMutex {
 public:
  virtual ~NamedMutex() = default;
};

struct MutexCreation {
  std::unique_ptr<NamedMutex> mutex;  // null when it could not be created
  bool already_exists = false;        // another process holds the name
};

// The receiving procedure of the hand-over window for one copy-data message:
// its dwData and the cbData bytes at lpData. Its value answers the sender.
using CopyDataProcedure =
    std::function<std::intptr_t(std::uintptr_t dw_data, std::span<const std::uint8_t> data)>;

// Another process's hand-over window.
class ForeignWindow {
 public:
  virtual ~ForeignWindow() = default;

  // The process that owns the window; 0 when it cannot be read.
  virtual std::uint32_t owner_process_id() = 0;

  // Sends one copy-data message and waits until the owner's procedure has
  // handled it. False when the message did not get through or got no answer.
  virtual bool send_copy_data(std::uintptr_t dw_data, std::span<const std::uint8_t> data) = 0;
};

// This process's hidden hand-over window. Destroying it destroys the window and
// releases its procedure.
class HandOverWindow {
 public:
  virtual ~HandOverWindow() = default;
};

class SingleInstancePlatform {
 public:
  virtual ~SingleInstancePlatform() = default;

  virtual MutexCreation create_mutex(std::string_view name) = 0;

  // The window of that class and title, or null when there is none.
  virtual std::unique_ptr<ForeignWindow> find_window(std::string_view class_name,
                                                     std::string_view title) = 0;

  // Lets `process_id` take the foreground; a no-op where the desktop has no
  // such permission.
  virtual void allow_set_foreground_window(std::uint32_t process_id) = 0;

  // Creates the hidden window; its procedure runs on the main event loop.
  // Null when it cannot be created.
  virtual std::unique_ptr<HandOverWindow> create_window(std::string_view class_name,
                                                        std::string_view title,
                                                        CopyDataProcedure procedure) = 0;
};

// The objects of the platform the program runs on, in the user's runtime
// folder on Linux (served on the GLib default main context).
std::unique_ptr<SingleInstancePlatform> make_single_instance_platform();

}  // namespace kavrin::platform
