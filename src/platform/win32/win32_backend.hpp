// What the Win32 window, the monitor code and the dialogs share inside the
// Win32 backend. Not part of the platform interface.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>

#include "platform/window_platform.hpp"

namespace kavrin::platform::win32 {

// A library of the system by its file name: one already loaded (or the
// version that the program's manifest chooses), else loaded from System32
// alone, never from the program's or the current folder or PATH, where a
// planted file of that name could lie. Null when there is none; `loaded` tells
// whether this call loaded it, for the caller to free it.
HMODULE system_library(const wchar_t* name, bool* loaded = nullptr);
// The function `name` of the system library `library` (as system_library
// finds it, and kept loaded), typed as `Function`; null where the system has
// none: the calls that only newer systems have are looked up this way.
template <class Function>
Function* system_function(const wchar_t* library, const char* name) {
  HMODULE module = system_library(library);
  return module ? reinterpret_cast<Function*>(reinterpret_cast<void*>(GetProcAddress(module, name)))
                : nullptr;
}

// The effective DPI of a monitor (GetDpiForMonitor of shcore, loaded at run
// time); 96 when it cannot be read.
UINT monitor_dpi(HMONITOR monitor);
// The effective DPI of a window (GetDpiForWindow where the system has it,
// else its monitor's).
UINT window_dpi(HWND window);
// A system metric at a DPI (GetSystemMetricsForDpi where the system has it,
// else the metric at the system DPI scaled).
int system_metric(int index, UINT dpi);

MonitorInfo monitor_info(HMONITOR monitor);
std::unique_ptr<Desktop> make_desktop();

Result<std::shared_ptr<NativeWindow>> create_native_window(const NativeWindowOptions& options);
HWND window_handle(NativeWindow& window);
// Shows the window once its content is in place, when its settings say so.
void show_window(NativeWindow& window);

// What a window's content (its web view) hears of the window, on the loop's
// thread.
class WindowContent {
 public:
  virtual ~WindowContent() = default;
  // The client area changed size, or the window was minimised or restored.
  virtual void window_resized() = 0;
  virtual void window_moved() = 0;
  // The window took the keyboard focus.
  virtual void window_focused() = 0;
  // The window is about to be destroyed; the content lets go of it now.
  virtual void window_closing() = 0;
};
// Null detaches the content.
void set_window_content(NativeWindow& window, WindowContent* content);
// Puts the window's resize border, if it has one, above its other children.
void raise_resize_border(NativeWindow& window);

}  // namespace kavrin::platform::win32
