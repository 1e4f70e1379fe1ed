// The window layer: the windows and web views of the application, the
// platform that makes them, the event loop that owns them, and the way a
// close request is decided. The application owns it; bridge commands reach
// native windows only through it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "main/app/bridge/webview.hpp"
#include "main/app/bridge/webview_registry.hpp"
#include "main/app/window_layer/window.hpp"
#include "main/app/window_layer/window_registry.hpp"
#include "platform/event_loop.hpp"
#include "platform/window_platform.hpp"

namespace kavrin {

inline constexpr std::string_view close_requested_event = "kavrin://close-requested";

// The seams to the event family: whether a page listens for an event on a
// window, and delivering one to the pages of a window.
struct WindowEventHooks {
  std::function<bool(std::string_view event, std::string_view window_label)> is_listened;
  std::function<void(std::string_view event, std::string_view window_label,
                     const nlohmann::json& payload)>
      emit_to_window;
  // After a window has been destroyed and left the table, once for each web
  // view that it held.
  std::function<void(std::string_view webview_label)> webview_removed;
};

class WindowLayer {
 public:
  using Spawn = std::function<void(std::function<void()>)>;

  // `platform`, `loop`, `webviews` and `windows` must outlive the layer.
  // `spawn` runs a command's task on a worker.
  WindowLayer(platform::WindowPlatform& platform, platform::EventLoop& loop,
              WebViewRegistry& webviews, WindowRegistry& windows, Spawn spawn);

  platform::WindowPlatform& platform() { return platform_; }
  platform::EventLoop& loop() { return loop_; }
  platform::Desktop& desktop() { return platform_.desktop(); }
  WindowRegistry& windows() { return windows_; }
  WebViewRegistry& webviews() { return webviews_; }
  void spawn(std::function<void()> task) { spawn_(std::move(task)); }

  void set_event_hooks(WindowEventHooks hooks) { hooks_ = std::move(hooks); }

  // Adds a created window to the window table and wires its close and
  // destroy handlers; on the loop's thread.
  void add_window(const std::shared_ptr<Window>& window);

  // The close decision, on the loop's thread: a page that listens for the
  // close-requested event of this window gets the event and the window stays;
  // otherwise it may be destroyed (true).
  bool close_requested(const std::string& label);

  // Hands `event` with `payload` to the pages that listen on the window
  // `label`.
  void emit_to_window(std::string_view event, std::string_view label,
                      const nlohmann::json& payload) {
    if (hooks_.emit_to_window) hooks_.emit_to_window(event, label, payload);
  }

 private:
  void window_destroyed(const std::string& label);

  platform::WindowPlatform& platform_;
  platform::EventLoop& loop_;
  WebViewRegistry& webviews_;
  Spawn spawn_;
  WindowRegistry& windows_;
  WindowEventHooks hooks_;
};

}  // namespace kavrin
