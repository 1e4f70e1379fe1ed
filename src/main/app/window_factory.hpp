// The seam between the application and the real window shell: a window as
// the application needs to know it, and the factory that creates the windows
// of the context when the event loop starts. The GTK (and later Win32)
// windows implement this; nothing of theirs leaks into the application.
#pragma once

#include <memory>
#include <string>

#include "base/result.hpp"
#include "context/window_settings.hpp"
#include "main/app/bridge/plugin.hpp"
#include "main/app/bridge/resource_table.hpp"

namespace kavrin {

class WindowShell;  // the window layer, main/app/window/window_shell.hpp

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  // Hides the window; called on the loop's thread while the program ends.
  virtual void hide() = 0;
  // True when every web view of the window carries the window's own label
  // (one window made with one web view, like "main").
  virtual bool is_single_webview_window() const = 0;
  // Restore and focus, for the single-instance hand-over; from any thread,
  // carried out on the loop's thread. A window with no native side ignores
  // them.
  virtual void unminimize() {}
  virtual void focus() {}

  ResourceTable& resources() { return resources_; }

 private:
  ResourceTable resources_;
};

class WindowFactory {
 public:
  virtual ~WindowFactory() = default;

  // Creates the window of `settings` and its web view, on the loop's thread.
  // The factory adds the web view to `app.webviews()` itself; the application
  // adds the returned window to its window table (adding it again is
  // harmless). A failure ends the program
  // with "Failed to setup app: " and the text.
  virtual Result<std::shared_ptr<Window>> create_window(App& app,
                                                        const WindowSettings& settings) = 0;

  // The window layer that the "window" and "webview" command families drive,
  // made for `app` on the first call; null where there is none (the default).
  virtual std::shared_ptr<WindowShell> window_shell(App& app);
};

}  // namespace kavrin
